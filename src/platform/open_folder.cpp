#include "platform/open_folder.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace vextral::platform {

std::expected<void, std::string> open_folder(const std::filesystem::path& folder) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return std::unexpected(std::string("没有图形桌面"));

    std::error_code ec;
    auto absolute = std::filesystem::absolute(folder, ec);
    std::string path = (ec ? folder : absolute).string();  // absolute, so it never reads as an option
    char program[] = "xdg-open";
    char* argv[] = {program, path.data(), nullptr};
    pid_t pid = 0;
    int code = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (code != 0) return std::unexpected(std::string(std::strerror(code)));
    // The launcher may stay until the file manager is up; reap it without holding the caller.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return {};
}

}  // namespace vextral::platform
