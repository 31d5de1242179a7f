/*
 * Derives the program's folders from the environment, with fixed fallbacks, and can create a
 * folder as private. The path functions only compute, so a folder they name need not exist yet.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vextral::platform {
namespace {
std::filesystem::path home_dir() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::path(".");
}

std::filesystem::path xdg(const char* variable, const char* fallback_below_home) {
    const char* value = std::getenv(variable);
    // A relative value counts as unset, so "data" leads to the fallback just as an empty variable
    // does.
    if (value && *value == '/') return value;
    return home_dir() / fallback_below_home;
}
}  // namespace

std::filesystem::path app_data_dir() { return xdg("XDG_DATA_HOME", ".local/share") / "vextral"; }

std::filesystem::path framework_log_dir() { return xdg("XDG_STATE_HOME", ".local/state") / "vextral" / "logs"; }

std::filesystem::path user_temp_dir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') return std::filesystem::path(runtime) / "vextral";
    return std::filesystem::path("/tmp") / ("vextral-" + std::to_string(::getuid()));
}

bool ensure_private_dir(const std::filesystem::path& dir) {
    // Every level made here is private from its first moment, not only the last.
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    // Climbs to the nearest existing level: for /a/b/c with only /a present, it collects /a/b/c,
    // then /a/b. The root is its own parent, which the break below catches.
    for (auto level = dir; !level.empty() && !std::filesystem::exists(level, ec); level = level.parent_path()) {
        missing.push_back(level);
        if (level == level.parent_path()) break;
    }
    // Reversed, since a parent must exist before its child. Results go unread because the
    // directory test below decides.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) ::mkdir(it->c_str(), 0700);
    if (!std::filesystem::is_directory(dir, ec)) return false;
    // This also tightens a folder that was there before, and fails if the process may not change
    // it.
    return ::chmod(dir.c_str(), 0700) == 0;
}

}  // namespace vextral::platform
