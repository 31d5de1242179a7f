#include "app/command.h"
#include "commands/settings/rate_limit.h"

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
        {"get_rate_limit_config", Sync, commands::settings::get_rate_limit_config},
        {"save_rate_limit_config", Sync, commands::settings::save_rate_limit_config},
        {"reset_rate_limit_config", Sync, commands::settings::reset_rate_limit_config},
        // -- drive credential state --
        // -- windows --
        // -- drive accounts --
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
