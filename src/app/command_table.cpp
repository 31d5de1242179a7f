#include "app/command.h"
#include "commands/account/account_commands.h"

// The fixed table of commands, grouped by the area that owns them. Each area
// keeps its handlers in src/commands/ and adds its rows here.

namespace vextral::app {
namespace {
constexpr auto Sync = CommandKind::Synchronous;
constexpr auto Async = CommandKind::Asynchronous;

const std::vector<CommandSpec>& table() {
    static const std::vector<CommandSpec> rows = {
        // -- settings: data folder, storage, clean-up --
        // -- settings: rate limits --
        // -- drive credential state --
        // -- windows --
        // -- drive accounts --
        {"complete_baidu_login", Async, commands::account::complete_baidu_login},
        {"get_baidu_account_info", Async, commands::account::get_baidu_account_info},
        {"validate_baidu_account", Async, commands::account::validate_baidu_account},
        // -- batch tasks --
        // -- sync tasks --
        // -- files and shares --
        // -- maker service --
    };
    (void)Sync;
    (void)Async;
    return rows;
}
}  // namespace

std::span<const CommandSpec> command_table() { return table(); }

}  // namespace vextral::app
