#pragma once
// Loads the desktop shell module from the program's own folder, and from
// nowhere else: never the working directory, never a search path.

#include <expected>
#include <string>

#include "platform/desktop_shell.h"

namespace vextral::platform {

// The shell, or why it cannot be loaded (the loader's own text included). The
// module stays loaded for the life of the process: GTK cannot be shut down.
[[nodiscard]] std::expected<const DesktopShell*, std::string> load_desktop_shell();

}  // namespace vextral::platform
