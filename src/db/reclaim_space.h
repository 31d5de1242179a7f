#pragma once
// Giving the disk space of deleted rows back after a clean-up. Deleting rows
// only marks pages free and appends them to the write-ahead log, so without
// this a clean-up makes the data folder larger, not smaller.

#include "db/sqlite.h"

namespace vextral::db {

// Empties the write-ahead log into the database and truncates it, then, when
// the file has free pages, rebuilds it without them and empties the log again.
// Safe while other connections use the file: a step that finds it busy beyond
// a short wait is left undone, and the file stays as it was.
void reclaim_space(Connection& connection);

}  // namespace vextral::db
