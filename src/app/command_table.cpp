#include "app/command.h"
#include "commands/window/browser_window.h"
#include "commands/window/login_window.h"
#include "commands/window/main_window_commands.h"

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
        {"window_minimize", Async, commands::window::window_minimize},
        {"window_toggle_maximize", Async, commands::window::window_toggle_maximize},
        {"window_close", Async, commands::window::window_close},
        {"check_window_exists", Async, commands::window::check_window_exists},
        {"open_baidu_login_window", Async, commands::window::open_baidu_login_window},
        {"close_login_window", Async, commands::window::close_login_window},
        {"open_baidu_browser_window", Async, commands::window::open_baidu_browser_window},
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
