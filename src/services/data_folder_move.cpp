#include "services/data_folder_move.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/quoted_path.h"
#include "db/init_db.h"
#include "db/snapshot.h"
#include "platform/folders.h"
#include "platform/logging.h"
#include "platform/private_file.h"
#include "platform/write_all.h"

namespace vextral::services {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "vextral::commands::settings";
// Room the copy needs beyond the data itself: the copy's own journal, and a
// file system that is not filled to its last block.
constexpr std::uintmax_t kRoomToSpare = 1024 * 1024;
// A temporary copy is named after its place with this and six characters.
constexpr std::string_view kTemporaryMark = ".tmp-";

const std::string kDatabase(db::kDatabaseFileName);

// The names the move writes in the chosen folder, or sets aside there, or
// locks: none of them may be a link.
std::array<fs::path, 7> written_names() {
    return {kDatabase, kDatabase + "-wal", kDatabase + "-shm", fs::path(kRateLimitFileName), "credentials",
            fs::path("credentials") / "credentials.json", platform::FolderLock::kFileName};
}

bool is_there(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::uintmax_t size_of(const fs::path& file) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

std::string megabytes(std::uintmax_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1024.0 * 1024.0)); }

[[nodiscard]] std::expected<void, std::string> check_names(const fs::path& to) {
    std::error_code ec;
    for (const auto& name : written_names()) {
        if (fs::is_symlink(fs::symlink_status(to / name, ec))) {
            return std::unexpected(fmt::format("目标目录中的 {} 是符号链接", name.string()));
        }
    }
    auto credentials = to / "credentials";
    if (is_there(credentials) && !fs::is_directory(fs::symlink_status(credentials, ec))) {
        return std::unexpected("目标目录中的 credentials 不是文件夹");
    }
    return {};
}

// The snapshot is at most the database and its log as they lie on disk.
[[nodiscard]] std::expected<void, std::string> check_room(const fs::path& from, const fs::path& to) {
    struct statvfs info {};
    if (::statvfs(to.c_str(), &info) != 0) return {};  // not to be told: the copy itself will say
    const auto free_bytes = static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
    const auto needed = size_of(from / kDatabase) + size_of(from / (kDatabase + "-wal")) +
                        size_of(from / kRateLimitFileName) + size_of(credential_file(from)) + kRoomToSpare;
    if (free_bytes >= needed) return {};
    return std::unexpected(fmt::format("目标目录空间不足: 需要 {}，可用 {}", megabytes(needed), megabytes(free_bytes)));
}

// What a start killed during its move left: copies named after their place.
void remove_temporaries(const fs::path& to) {
    const std::pair<fs::path, std::string> kinds[] = {
        {to, kDatabase + std::string(kTemporaryMark)},
        {to, std::string(kRateLimitFileName) + std::string(kTemporaryMark)},
        {to / "credentials", "credentials.json" + std::string(kTemporaryMark)},
    };
    std::vector<fs::path> left;
    for (const auto& [folder, prefix] : kinds) {
        std::error_code ec;
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (it->path().filename().string().starts_with(prefix)) left.push_back(it->path());
        }
    }
    for (const auto& file : left) {
        std::error_code ec;
        if (fs::remove(file, ec)) logging::info(kTarget, "已删除上次迁移留下的临时文件: {}", common::quoted_path(file));
    }
}

// A copy of `source` in a new private file beside `place`.
[[nodiscard]] std::expected<fs::path, std::string> copy_beside(const fs::path& source, const fs::path& place) {
    auto contents = platform::read_whole_file(source);
    if (!contents) return std::unexpected(contents.error().message);
    std::string temporary = place.string() + std::string(kTemporaryMark) + "XXXXXX";
    int fd = ::mkstemp(temporary.data());  // 0600
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    const bool written = platform::write_all(fd, *contents) && ::fsync(fd) == 0;
    const auto error = written ? std::string() : std::string(std::strerror(errno));
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    }
    return fs::path(temporary);
}

// What one attempt has made in the chosen folder, so that a failure takes all of it back.
class Trail {
public:
    Trail() = default;
    Trail(const Trail&) = delete;
    Trail& operator=(const Trail&) = delete;
    ~Trail() {
        if (!kept_) undo();
    }

    void wrote(const fs::path& file) { written_.push_back(file); }
    void placed(const fs::path& temporary, const fs::path& place) { std::replace(written_.begin(), written_.end(), temporary, place); }
    void set_aside(fs::path original, fs::path backup) { set_aside_.emplace_back(std::move(original), std::move(backup)); }
    void made_folder(fs::path folder) { made_folder_ = std::move(folder); }
    void keep() { kept_ = true; }

private:
    void undo() {
        std::error_code ec;
        for (auto it = written_.rbegin(); it != written_.rend(); ++it) fs::remove(*it, ec);
        for (const auto& [original, backup] : set_aside_) fs::rename(backup, original, ec);
        if (made_folder_) fs::remove(*made_folder_, ec);  // only if it is empty
    }

    std::vector<fs::path> written_;
    std::vector<std::pair<fs::path, fs::path>> set_aside_;
    std::optional<fs::path> made_folder_;
    bool kept_ = false;
};

struct Staged {
    fs::path temporary;
    fs::path place;
};

// Writes the copies beside their places; the reason when one could not be written.
[[nodiscard]] std::expected<std::vector<Staged>, std::string> stage(const fs::path& from, const fs::path& to, Trail& trail) {
    std::vector<Staged> staged;
    std::error_code ec;
    if (fs::exists(from / kDatabase, ec)) {
        auto copy = db::snapshot_beside(from / kDatabase, to / kDatabase);
        if (!copy) return std::unexpected(fmt::format("复制数据库失败: {}", copy.error().text()));
        trail.wrote(*copy);
        staged.push_back({*copy, to / kDatabase});
    }
    if (fs::exists(from / kRateLimitFileName, ec) && !is_there(to / kRateLimitFileName)) {
        auto copy = copy_beside(from / kRateLimitFileName, to / kRateLimitFileName);
        if (!copy) return std::unexpected(fmt::format("复制限流配置失败: {}", copy.error()));
        trail.wrote(*copy);
        staged.push_back({*copy, to / kRateLimitFileName});
    }
    // The signed-in session goes along: the old copy is deleted later.
    const auto credentials = credential_file(to);
    if (fs::is_regular_file(credential_file(from), ec) && !is_there(credentials)) {
        if (!is_there(credentials.parent_path())) {
            if (!platform::ensure_private_dir(credentials.parent_path())) {
                return std::unexpected(fmt::format("复制凭据文件失败: 无法创建 {}", common::quoted_path(credentials.parent_path())));
            }
            trail.made_folder(credentials.parent_path());
        }
        auto copy = copy_beside(credential_file(from), credentials);
        if (!copy) return std::unexpected(fmt::format("复制凭据文件失败: {}", copy.error()));
        trail.wrote(*copy);
        staged.push_back({*copy, credentials});
    }
    return staged;
}

// The chosen folder's own database goes aside with its log files, which
// would otherwise be replayed over the copy; then every copy takes its place.
[[nodiscard]] std::expected<void, std::string> put_in_place(const std::vector<Staged>& staged, const fs::path& to,
                                                            Trail& trail) {
    const bool database = std::any_of(staged.begin(), staged.end(), [&](const Staged& s) { return s.place == to / kDatabase; });
    for (const auto* suffix : {"", "-wal", "-shm"}) {
        auto file = to / (kDatabase + suffix);
        if (!database || !is_there(file)) continue;
        auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
        fs::path backup = fmt::format("{}.backup.{}", file.string(), now.count());
        if (::rename(file.c_str(), backup.c_str()) != 0) {
            return std::unexpected(fmt::format("无法保留目标目录中原有的 {}: {}", file.filename().string(), std::strerror(errno)));
        }
        trail.set_aside(file, backup);
    }
    for (const auto& s : staged) {
        if (::rename(s.temporary.c_str(), s.place.c_str()) != 0) {
            return std::unexpected(fmt::format("无法放入 {}: {}", s.place.filename().string(), std::strerror(errno)));
        }
        trail.placed(s.temporary, s.place);
    }
    return {};
}

}  // namespace

fs::path credential_file(const fs::path& folder) { return folder / "credentials" / "credentials.json"; }

std::expected<void, std::string> check_move_target(const fs::path& from, const fs::path& to) {
    if (auto names = check_names(to); !names) return names;
    return check_room(from, to);
}

std::expected<platform::FolderLock, std::string> move_data(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_directory(to, ec)) return std::unexpected(fmt::format("目标目录不存在: {}", common::quoted_path(to)));
    if (auto names = check_names(to); !names) return std::unexpected(names.error());
    // No other instance may be working in the chosen folder while the data goes in.
    const auto lock_file = to / platform::FolderLock::kFileName;
    const bool had_lock_file = is_there(lock_file);
    auto forget_lock_file = [&] {
        if (!had_lock_file) fs::remove(lock_file, ec);
    };
    auto lock = platform::FolderLock::take(to);
    if (!lock) {
        forget_lock_file();
        return std::unexpected(lock.error());
    }
    remove_temporaries(to);
    std::expected<void, std::string> done = check_room(from, to);
    {
        Trail trail;
        if (done) {
            auto staged = stage(from, to, trail);
            done = staged ? put_in_place(*staged, to, trail) : std::unexpected(staged.error());
        }
        if (done) trail.keep();
    }
    if (!done) {
        forget_lock_file();
        return std::unexpected(done.error());
    }
    return std::move(*lock);
}

}  // namespace vextral::services
