#pragma once
// A consistent copy of a live database: SQLite writes one snapshot of the file
// (its write-ahead log included) while other connections go on writing.

#include <filesystem>

#include "db/sqlite.h"

namespace vextral::db {

// Writes the copy to a temporary file beside `target` (0600) and renames it into place.
[[nodiscard]] Result<void> copy_database(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace vextral::db
