/*
 * Passes the title bar's requests to the window host. The minimise, maximise and close actions
 * work on the window the command came from, taken from the context, and turn the host's status
 * into a result through `answer`; the existence check takes its label from the arguments.
 */
#include "commands/window/main_window_commands.h"

namespace vextral::commands::window {
namespace {
// Success has no value to report, so it becomes null; a failed status becomes a command error with
// the host's error.
services::CommandResult answer(const platform::WindowStatus& status) {
    if (!status) return services::command_error(status.error());
    return nullptr;
}
}  // namespace

services::CommandResult window_minimize(const common::CommandArgs&, services::CommandContext& context) {
    return answer(context.services.windows->minimize(context.window.label));
}

services::CommandResult window_toggle_maximize(const common::CommandArgs&, services::CommandContext& context) {
    return answer(context.services.windows->toggle_maximize(context.window.label));
}

services::CommandResult window_close(const common::CommandArgs&, services::CommandContext& context) {
    return answer(context.services.windows->hide(context.window.label));
}

services::CommandResult check_window_exists(const common::CommandArgs& args, services::CommandContext& context) {
    return context.services.windows->exists(args.text("label"));
}

}  // namespace vextral::commands::window
