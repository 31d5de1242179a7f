#pragma once
// The web-view data folders of the drive windows, under the application-data
// folder. They hold drive cookies, so they are private to the user.

#include <expected>
#include <filesystem>
#include <string>

namespace vextral::commands::window {

// <app data>/login-webview
std::filesystem::path login_data_dir();
// <app data>/browser-multi/<label>
std::filesystem::path browser_data_dir(const std::string& label);

// Creates `dir` with its parents, mode 0700; the error is the system's text.
[[nodiscard]] std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir);
// Deletes `dir` with everything in it; a failure is left for the next attempt.
void remove_quietly(const std::filesystem::path& dir);

}  // namespace vextral::commands::window
