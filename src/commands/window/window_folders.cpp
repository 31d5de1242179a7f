/*
 * Places the web-view data folders under the application-data folder, and creates and removes
 * them. Creation reports its failures to the caller, while removal swallows them.
 */
#include "commands/window/window_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/folders.h"

namespace vextral::commands::window {

std::filesystem::path login_data_dir() { return platform::app_data_dir() / "login-webview"; }

std::filesystem::path browser_data_dir(const std::string& label) {
    return platform::app_data_dir() / "browser-multi" / label;
}

std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(ec.message());
    if (!std::filesystem::is_directory(dir, ec)) return std::unexpected(std::string(std::strerror(ENOTDIR)));
    // The mode is set explicitly because creation follows the process umask, and because a folder
    // that already existed may have other rights. Only `dir` itself is changed, not its parents.
    if (::chmod(dir.c_str(), 0700) != 0) return std::unexpected(std::string(std::strerror(errno)));
    return {};
}

void remove_quietly(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace vextral::commands::window
