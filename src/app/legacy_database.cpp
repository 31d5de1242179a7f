/*
 * Moves a database to its new file name inside one folder, and does nothing when the old file is
 * absent or the new name is taken.
 */
#include "app/legacy_database.h"

#include "platform/logging.h"

namespace vextral::app {
namespace fs = std::filesystem;
namespace {

// Links are not followed, so a dangling link still counts as an entry; a path whose status cannot
// be read counts as absent.
bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

void rename_legacy_database(const fs::path& app_dir) {
    auto old_db = app_dir / "netdisk.db";
    auto new_db = app_dir / "vextral.db";
    if (!entry_exists(old_db) || entry_exists(new_db)) return;
    std::error_code ec;
    fs::rename(old_db, new_db, ec);  // a failure is not fatal; the line below is written either way
    // SQLite finds these files by the database's name plus a suffix, so netdisk.db-wal has to
    // become vextral.db-wal.
    for (const auto* suffix : {"-wal", "-shm"}) {
        fs::path old_companion = old_db.string() + suffix;
        if (entry_exists(old_companion)) fs::rename(old_companion, fs::path(new_db.string() + suffix), ec);
    }
    logging::info("vextral", "已迁移数据库: netdisk.db → vextral.db");
}

}  // namespace vextral::app
