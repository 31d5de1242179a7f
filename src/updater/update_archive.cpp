/*
 * Reads the package once from front to back with libarchive and writes each accepted entry
 * straight into the target folder. unpack_update_archive judges an entry by its header before
 * write_entry creates a file for it, and one byte budget runs through both, so the limit holds for
 * the package as a whole. An error returns at once and leaves the files written so far.
 */
#include "updater/update_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <set>

#include <fmt/format.h>

#include "platform/write_all.h"

namespace vextral::updater {
namespace {

struct ArchiveCloser {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

// For faults of the package itself; failures to write on this machine get their own text in
// write_entry.
[[nodiscard]] std::expected<void, std::string> refuse(std::string_view why) {
    return std::unexpected(fmt::format("更新包内容无效: {}", why));
}

// Copies the current entry's data into `target`, counting against the limit.
[[nodiscard]] std::expected<void, std::string> write_entry(struct archive* a, const std::filesystem::path& target, mode_t mode,
                                             std::uint64_t& budget) {
    // O_EXCL makes the open fail if the name already exists, even as a symbolic link, so no
    // earlier file is written over.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(fmt::format("写入更新文件失败: {}", target.filename().string()));
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    std::expected<void, std::string> result;
    for (;;) {
        int status = archive_read_data_block(a, &block, &size, &offset);
        if (status == ARCHIVE_EOF) break;
        // Stricter than libarchive asks: a mere warning (ARCHIVE_WARN) also ends the unpacking.
        if (status != ARCHIVE_OK) {
            result = refuse(archive_error_string(a) ? archive_error_string(a) : "读取失败");
            break;
        }
        // Compared before subtracting, because the unsigned budget would wrap around. With 100
        // bytes left, a block of 60 leaves 40, and a following block of 50 is refused.
        if (size > budget) {
            result = refuse("文件过大");
            break;
        }
        budget -= size;
        // Sparse entries would leave holes: the files are written as they come.
        if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ||
            !platform::write_all(fd, {static_cast<const char*>(block), size})) {
            result = std::unexpected(fmt::format("写入更新文件失败: {}", target.filename().string()));
            break;
        }
    }
    // The mode given to open is cut by the umask (0755 under 077 becomes 0700), so fchmod sets it
    // in full.
    if (result && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) {
        result = std::unexpected(fmt::format("写入更新文件失败: {}", target.filename().string()));
    }
    ::close(fd);
    return result;
}

}  // namespace

std::expected<void, std::string> unpack_update_archive(const std::filesystem::path& archive_path,
                                                       const std::filesystem::path& into,
                                                       std::uint64_t max_unpacked_bytes) {
    std::unique_ptr<struct archive, ArchiveCloser> a(archive_read_new());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return refuse(archive_error_string(a.get()) ? archive_error_string(a.get()) : "无法打开");
    }
    const std::set<std::string> wanted = {kProgramFile, kDesktopModuleFile};
    std::set<std::string> seen;
    std::uint64_t budget = max_unpacked_bytes;
    for (;;) {
        struct archive_entry* entry = nullptr;
        int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) return refuse(archive_error_string(a.get()) ? archive_error_string(a.get()) : "读取失败");
        std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        // Archives packed from "." name their entries "./vextral". One prefix is dropped; the
        // folder's own entry "./" becomes an empty name and is refused as extra.
        if (name.starts_with("./")) name.erase(0, 2);
        if (!wanted.count(name)) return refuse(fmt::format("多余的条目 {}", name));
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) {
            return refuse(fmt::format("{} 不是普通文件", name));
        }
        // Works on the shortened name, so "vextral" and "./vextral" count as the same entry.
        if (!seen.insert(name).second) return refuse(fmt::format("重复的条目 {}", name));
        // The size in the header is checked so that an oversized entry is refused before its file
        // exists; write_entry still counts the real bytes.
        if (archive_entry_size(entry) < 0 || static_cast<std::uint64_t>(archive_entry_size(entry)) > budget) {
            return refuse("文件过大");
        }
        mode_t mode = name == kProgramFile ? 0755 : 0644;
        if (auto written = write_entry(a.get(), into / name, mode, budget); !written) return written;
    }
    // Names in `seen` all come from `wanted`, so equal sizes mean that both files arrived.
    if (seen.size() != wanted.size()) return refuse("缺少程序文件");
    // Flushes the new names in the folder as well as the file contents. This is best effort: a
    // failure here does not fail the unpacking.
    int folder = ::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

}  // namespace vextral::updater
