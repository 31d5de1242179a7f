#include "services/data_folder.h"

#include <expected>
#include <string>

#include <fmt/format.h>

#include "services/leftover_copies.h"
#include "services/settings_file.h"
#include "common/quoted_path.h"
#include "db/init_db.h"
#include "db/snapshot.h"
#include "platform/folders.h"
#include "platform/logging.h"

namespace vextral::services {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "vextral::commands::settings";
constexpr std::string_view kRateLimitFile = "batch_config.toml";

// The credential file, relative to its data folder, where no Secret Service
// holds the credentials (platform/credential_store).
fs::path credential_file(const fs::path& folder) { return folder / "credentials" / "credentials.json"; }

// An existing file of that name in the chosen folder is kept under
// "<name>.backup.<unix seconds>"; a failed move is not fatal, the copy replaces it.
void move_aside(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return;
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    fs::rename(file, fs::path(fmt::format("{}.backup.{}", file.string(), now.count())), ec);
}

// The database as one consistent snapshot (its write-ahead log included, so
// the -wal and -shm files are not copied; stale ones in the chosen folder
// would be replayed over the copy, so they go aside as well), and the
// rate-limit file unless the chosen folder has its own.
[[nodiscard]] std::expected<void, std::string> copy_data(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    auto source = from / db::kDatabaseFileName;
    if (fs::exists(source, ec)) {
        auto target = to / db::kDatabaseFileName;
        for (const auto* suffix : {"", "-wal", "-shm"}) move_aside(fs::path(target.string() + suffix));
        if (auto copied = db::copy_database(source, target); !copied) {
            return std::unexpected(fmt::format("复制数据库失败: {}", copied.error().text()));
        }
    }
    auto limits = from / kRateLimitFile;
    if (fs::exists(limits, ec) && !fs::exists(to / kRateLimitFile, ec)) {
        fs::copy_file(limits, to / kRateLimitFile, ec);
        if (ec) return std::unexpected(fmt::format("复制限流配置失败: {}", ec.message()));
    }
    // The signed-in session goes along: the old copy is deleted later.
    auto credentials = credential_file(from);
    if (fs::is_regular_file(credentials, ec) && !fs::exists(credential_file(to), ec)) {
        platform::ensure_private_dir(credential_file(to).parent_path());
        fs::copy_file(credentials, credential_file(to), ec);
        if (!ec) fs::permissions(credential_file(to), fs::perms::owner_read | fs::perms::owner_write, ec);
        if (ec) return std::unexpected(fmt::format("复制凭据文件失败: {}", ec.message()));
    }
    return {};
}

// Deletes `old_copy` when `own` exists; answers false when it is still there.
bool remove_copy(const fs::path& old_copy, const fs::path& own) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(old_copy, ec))) return true;
    if (!fs::exists(own, ec)) return true;  // no copy of its own: the old one is the only one, and stays
    if (!fs::remove(old_copy, ec) || ec) {
        logging::warn(kTarget, "无法删除原数据目录中的旧副本 {}: {}", common::quoted_path(old_copy), ec.message());
        return false;
    }
    logging::info(kTarget, "已删除原数据目录中的旧副本: {}", common::quoted_path(old_copy));
    return true;
}

// The folder a pending change goes to: the custom folder as written, or the
// default one when it was reset.
fs::path chosen_folder(const fs::path& app_dir) {
    auto configured = configured_data_path(app_dir);
    return configured.empty() ? default_data_dir() : fs::path(configured);
}

void carry_out_pending_move(const fs::path& app_dir, const fs::path& from) {
    auto to = chosen_folder(app_dir);
    std::error_code ec;
    std::expected<void, std::string> done;
    if (!fs::is_directory(to, ec)) {
        done = std::unexpected(fmt::format("目标目录不存在: {}", common::quoted_path(to)));
    } else if (!fs::equivalent(from, to, ec)) {
        done = copy_data(from, to);
    }
    if (done) {
        (void)write_data_path_setting(app_dir, configured_data_path(app_dir), std::nullopt);
        if (!fs::equivalent(from, to, ec)) (void)write_leftover_folder(app_dir, from);
        logging::info(kTarget, "数据目录已迁移: {} → {}", common::quoted_path(from), common::quoted_path(to));
        return;
    }
    // Nothing is lost: the run goes on with the folder that holds the data.
    auto back = fs::equivalent(from, default_data_dir(), ec) ? std::string() : from.string();
    (void)write_data_path_setting(app_dir, back, std::nullopt);
    logging::error(kTarget, "迁移数据目录失败，继续使用原数据目录 {}: {}", common::quoted_path(from), done.error());
}

}  // namespace

const fs::path& DataFolderInUse::path() {
    std::call_once(resolved_, [this] { path_ = settle_data_folder(); });
    return path_;
}

fs::path DataFolderInUse::db_path() { return path() / db::kDatabaseFileName; }

void remove_leftover_copies(const fs::path& in_use) {
    auto app_dir = platform::app_data_dir();
    auto old = read_leftover_folder(app_dir);
    if (!old) return;
    std::error_code ec;
    // Back in the folder it left (or gone): nothing there is a leftover.
    if (!fs::is_directory(*old, ec) || fs::equivalent(*old, in_use, ec)) {
        (void)write_leftover_folder(app_dir, std::nullopt);
        return;
    }
    bool all = true;
    const auto database = std::string(db::kDatabaseFileName);
    for (const auto* suffix : {"", "-wal", "-shm"}) {
        all = remove_copy(*old / (database + suffix), in_use / database) && all;
    }
    all = remove_copy(credential_file(*old), credential_file(in_use)) && all;
    all = remove_copy(*old / kRateLimitFile, in_use / kRateLimitFile) && all;
    if (all) (void)write_leftover_folder(app_dir, std::nullopt);
}

fs::path settle_data_folder() {
    auto app_dir = platform::app_data_dir();
    if (auto from = read_pending_move(app_dir)) carry_out_pending_move(app_dir, *from);
    return get_data_dir();
}

fs::path default_data_dir() { return platform::app_data_dir(); }

fs::path get_data_dir() {
    if (auto custom = read_custom_data_path(platform::app_data_dir())) {
        logging::info(kTarget, "使用自定义数据目录: {}", common::quoted_path(*custom));
        return *custom;
    }
    auto folder = default_data_dir();
    logging::info(kTarget, "使用默认数据目录: {}", common::quoted_path(folder));
    return folder;
}

fs::path logs_dir() { return default_data_dir() / "logs"; }

}  // namespace vextral::services
