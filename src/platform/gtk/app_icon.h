#pragma once
// The program's icon as a file, for the window and the tray (AppIndicator
// takes icons by file name only).

#include <filesystem>

namespace vextral::platform::gtk {

// Writes the icon into `dir` (if needed) and returns its path; empty when it cannot.
std::filesystem::path write_app_icon(const std::filesystem::path& dir);

}  // namespace vextral::platform::gtk
