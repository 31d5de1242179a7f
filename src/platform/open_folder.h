#pragma once
// Shows a folder in the desktop's file manager.

#include <expected>
#include <filesystem>
#include <string>

namespace vextral::platform {

// Launches xdg-open on the folder without a shell. Fails with a text when no
// graphical session is there or the launcher cannot be started.
[[nodiscard]] std::expected<void, std::string> open_folder(const std::filesystem::path& folder);

}  // namespace vextral::platform
