#pragma once
// A consistent copy of a live database: SQLite writes one snapshot of the file
// (its write-ahead log included) while other connections go on writing.

#include <filesystem>

#include "db/sqlite.h"

namespace vextral::db {

// Writes the copy to a new private file (0600) beside `target`, named after
// it with ".tmp-" and six characters, and answers that file's path for the
// caller to rename into place. A copy that fails leaves no file behind.
[[nodiscard]] Result<std::filesystem::path> snapshot_beside(const std::filesystem::path& source,
                                                            const std::filesystem::path& target);

}  // namespace vextral::db
