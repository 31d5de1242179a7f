#include "updater/install_layout.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vextral::updater {
namespace fs = std::filesystem;
namespace {

bool ours_and_writable(const fs::path& path, bool folder) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
    if (folder && !S_ISDIR(st.st_mode)) return false;
    return ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

std::optional<InstallLayout> find_install_layout(const fs::path& executable) {
    auto version_dir = executable.parent_path();
    auto versions = version_dir.parent_path();
    if (executable.filename() != "vextral" || versions.filename() != "versions") return std::nullopt;
    InstallLayout layout{versions.parent_path(), version_dir.filename().string()};
    std::error_code ec;
    if (!fs::is_symlink(layout.current(), ec)) return std::nullopt;
    if (!fs::equivalent(layout.current(), version_dir, ec) || ec) return std::nullopt;
    if (!ours_and_writable(layout.root, true) || !ours_and_writable(versions, true) ||
        !ours_and_writable(version_dir, true)) {
        return std::nullopt;
    }
    return layout;
}

fs::path running_executable() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : path;
}

}  // namespace vextral::updater
