/*
 * Replaces a file through a temporary sibling and reads a file whole. Both report failures as text
 * built from errno, and both refuse a symbolic link as the last part of the path they open.
 */
#include "platform/private_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/write_all.h"

namespace vextral::platform {
namespace {
std::string failure(std::string_view step) { return fmt::format("{}: {}", step, std::strerror(errno)); }

}  // namespace

std::expected<void, std::string> replace_private_file(const std::filesystem::path& path, std::string_view contents) {
    // Kept in the target's own folder because rename() cannot cross file systems.
    auto temporary = path.parent_path() / ("." + path.filename().string() + ".tmp");
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(failure("创建临时文件失败"));
    // The mode given to open() applies only to a new file, so fchmod also covers a leftover
    // temporary. The flush comes before the rename, so the new name never points at unwritten
    // data.
    bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, contents) && ::fsync(fd) == 0;
    // Taken before close(), which may change errno.
    auto error = ok ? std::string() : failure("写入临时文件失败");
    ::close(fd);
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = failure("替换文件失败");
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    }
    return {};
}

std::expected<std::string, ReadError> read_whole_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Only ENOENT counts as missing; a refused link or denied access does not.
    if (fd < 0) return std::unexpected(ReadError{errno == ENOENT, failure("读取文件失败")});
    std::string contents;
    char buffer[8192];
    for (;;) {
        auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            auto error = failure("读取文件失败");
            ::close(fd);
            return std::unexpected(ReadError{false, error});
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return contents;
}

}  // namespace vextral::platform
