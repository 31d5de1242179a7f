#include "commands/window/main_window_commands.h"

namespace vextral::commands::window {
namespace {
app::CommandResult answer(const platform::WindowStatus& status) {
    if (!status) return app::command_error(status.error());
    return nullptr;
}
}  // namespace

app::CommandResult window_minimize(const common::CommandArgs&, app::CommandContext& context) {
    return answer(context.services.windows->minimize(context.window.label));
}

app::CommandResult window_toggle_maximize(const common::CommandArgs&, app::CommandContext& context) {
    return answer(context.services.windows->toggle_maximize(context.window.label));
}

app::CommandResult window_close(const common::CommandArgs&, app::CommandContext& context) {
    return answer(context.services.windows->hide(context.window.label));
}

app::CommandResult check_window_exists(const common::CommandArgs& args, app::CommandContext& context) {
    return context.services.windows->exists(args.text("label"));
}

}  // namespace vextral::commands::window
