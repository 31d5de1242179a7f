/*
 * Takes a flock on the lock file without waiting. The lock belongs to the open descriptor, so it
 * ends when the destructor closes that, or when the process exits; the file itself stays.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vextral::platform {

std::expected<FolderLock, std::string> FolderLock::take(const std::filesystem::path& folder) {
    auto path = folder / kFileName;
    // O_CLOEXEC keeps a program started from here from inheriting the descriptor and with it the
    // lock.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected(fmt::format("无法打开锁文件 {}: {}", path.string(), std::strerror(errno)));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return std::unexpected(fmt::format("数据目录 {} 正被另一个 Vextral 实例使用", folder.string()));
        }
        return std::unexpected(fmt::format("无法锁定数据目录 {}: {}", folder.string(), std::strerror(error)));
    }
    return FolderLock(fd);
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace vextral::platform
