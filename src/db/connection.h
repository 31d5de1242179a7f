#pragma once
// The only way to open the application database: read-write, created if
// missing, write-ahead log and a 5,000 ms busy timeout, so that the stores,
// the settings commands and the interface can use the file at the same time.

#include <filesystem>

#include "db/sqlite.h"

namespace vextral::db::connection {

// READWRITE | CREATE | URI | NOMUTEX: a connection belongs to one thread at a
// time; owners that share one guard it with their own lock.
inline constexpr int kOpenFlags = 0x8046;
inline constexpr int kBusyTimeoutMs = 5000;

// Refuses a path that is not UTF-8 or holds a NUL. A file it creates is 0600:
// the database holds the drive cookies.
[[nodiscard]] Result<Connection> open_db(const std::filesystem::path& path);

}  // namespace vextral::db::connection
