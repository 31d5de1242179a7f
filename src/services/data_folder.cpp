/*
 * Decides which folder holds the data for this run and tidies up after a move. The first call on
 * DataFolderInUse runs settle_data_folder(), which carries out a pending move if one is recorded
 * and otherwise just reads the settings. A successful move records the folder it left, and
 * remove_leftover_copies() later works from that record. The settings are the shared state, so the
 * order in which they are written and read back matters.
 */
#include "services/data_folder.h"

#include <expected>
#include <string>

#include <fmt/format.h>

#include "services/data_folder_move.h"
#include "services/leftover_copies.h"
#include "services/settings_file.h"
#include "common/quoted_path.h"
#include "db/init_db.h"
#include "platform/folders.h"
#include "platform/logging.h"

namespace vextral::services {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "vextral::commands::settings";

// Deletes `old_copy` when `own` exists; answers false when it is still there.
bool remove_copy(const fs::path& old_copy, const fs::path& own) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link still counts as present and gets
    // removed.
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

// Each way out writes the settings first and only then calls get_data_dir(), which reads them
// back: the path returned is the one a later start would also find. When both paths name the same
// directory there is nothing to copy, and no lock is returned.
SettledFolder carry_out_pending_move(const fs::path& app_dir, const fs::path& from) {
    auto to = chosen_folder(app_dir);
    std::error_code ec;
    if (fs::equivalent(from, to, ec)) {
        (void)write_data_path_setting(app_dir, configured_data_path(app_dir), std::nullopt);
        return {get_data_dir(), std::nullopt, std::nullopt};
    }
    auto moved = move_data(from, to);
    if (moved) {
        (void)write_data_path_setting(app_dir, configured_data_path(app_dir), std::nullopt);
        (void)write_leftover_folder(app_dir, from);
        logging::info(kTarget, "数据目录已迁移: {} → {}", common::quoted_path(from), common::quoted_path(to));
        // The lock taken by move_data() travels out with the result, and DataFolderInUse keeps it;
        // dropping it here would end the hold on the new folder.
        return {get_data_dir(), std::nullopt, std::move(*moved)};
    }
    // Nothing is lost: the run goes on with the folder that holds the data.
    auto back = fs::equivalent(from, default_data_dir(), ec) ? std::string() : from.string();
    (void)write_data_path_setting(app_dir, back, std::nullopt);
    logging::error(kTarget, "迁移数据目录失败，继续使用原数据目录 {}: {}", common::quoted_path(from), moved.error());
    // The setting was put back to `from` above, written as an empty string when that is the
    // default folder, the form chosen_folder() also reads as the default.
    return {get_data_dir(), FailedMove{to, from, moved.error()}, std::nullopt};
}

}  // namespace

void DataFolderInUse::resolve() {
    // Threads that race for the first use wait here until the fields are filled. Nothing writes
    // them afterwards, so the accessors can return references without a lock. If settling throws,
    // the flag stays unset and the next call tries again.
    std::call_once(resolved_, [this] {
        auto settled = settle_data_folder();
        path_ = std::move(settled.path);
        failed_move_ = std::move(settled.failed_move);
        if (settled.moved_lock) moved_lock_.emplace(std::move(*settled.moved_lock));
    });
}

const fs::path& DataFolderInUse::path() {
    resolve();
    return path_;
}

const std::optional<FailedMove>& DataFolderInUse::failed_move() {
    resolve();
    return failed_move_;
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
        // remove_copy stands left of && so that it runs even after an earlier failure. All three
        // names are checked against the main database in use: an old "-wal" goes even when the new
        // folder has no "-wal" of its own.
        all = remove_copy(*old / (database + suffix), in_use / database) && all;
    }
    all = remove_copy(credential_file(*old), credential_file(in_use)) && all;
    all = remove_copy(*old / kRateLimitFileName, in_use / kRateLimitFileName) && all;
    // After a failed deletion the record stays, so a later call tries again.
    if (all) (void)write_leftover_folder(app_dir, std::nullopt);
}

SettledFolder settle_data_folder() {
    auto app_dir = platform::app_data_dir();
    if (auto from = read_pending_move(app_dir)) return carry_out_pending_move(app_dir, *from);
    return {get_data_dir(), std::nullopt, std::nullopt};
}

fs::path folder_holding_the_data() {
    std::error_code ec;
    // Only looks and moves nothing, so its answer can change once settle_data_folder() has run. A
    // recorded folder that is no longer a directory is passed over.
    if (auto from = read_pending_move(platform::app_data_dir()); from && fs::is_directory(*from, ec)) return *from;
    return get_data_dir();
}

fs::path default_data_dir() { return platform::app_data_dir(); }

fs::path get_data_dir() {
    // Reads the settings on every call, so after a change during the run it can differ from
    // DataFolderInUse::path().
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
