#pragma once
// The interface's own title bar drives its window through these: minimise,
// toggle maximise, and a close that only hides, so the tray and a second start
// can bring the window back as it was.

#include "services/command.h"

namespace vextral::commands::window {

[[nodiscard]] services::CommandResult window_minimize(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult window_toggle_maximize(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult window_close(const common::CommandArgs& args, services::CommandContext& context);
// Whether a window with exactly the label `label` exists now.
[[nodiscard]] services::CommandResult check_window_exists(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands::window
