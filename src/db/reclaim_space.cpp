#include "db/reclaim_space.h"

#include <sqlite3.h>

#include "db/connection.h"

namespace vextral::db {
namespace {

// The clean-ups run on the main thread: waiting the full busy timeout for a
// reader that keeps the log would freeze the window for seconds.
constexpr int kReclaimBusyTimeoutMs = 500;

// PRAGMA wal_checkpoint answers (busy, log frames, frames checkpointed);
// busy 0 means every frame reached the database and the log was truncated.
bool checkpoint_truncated(Connection& connection) {
    auto statement = connection.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!statement) return false;
    auto row = statement->step();
    return row && *row && statement->column_int64(0) == 0;
}

void checkpoint_and_rebuild(Connection& connection) {
    // A reader still holding old frames keeps the log: rebuilding now would
    // append a copy of the whole database to a log that cannot be emptied.
    if (!checkpoint_truncated(connection)) return;
    if (connection.query_int64("PRAGMA freelist_count").value_or(0) <= 0) return;
    if (!connection.exec("VACUUM")) return;
    (void)checkpoint_truncated(connection);  // the space is reclaimed already; this only shrinks the WAL file
}

}  // namespace

void reclaim_space(Connection& connection) {
    sqlite3_busy_timeout(connection.handle(), kReclaimBusyTimeoutMs);
    checkpoint_and_rebuild(connection);
    sqlite3_busy_timeout(connection.handle(), connection::kBusyTimeoutMs);
}

}  // namespace vextral::db
