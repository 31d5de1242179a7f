#pragma once
// The migration runner: brings a database file up to the newest schema by
// applying the compiled-in list in version order and recording each applied
// version in _migrations. A migration and its record are one transaction, so
// a crash between them leaves neither and the next start runs it again.

#include <cstdint>
#include <span>
#include <string_view>

#include "db/sqlite.h"

namespace vextral::db {

struct Migration {
    std::int32_t version;
    std::string_view name;
    std::string_view sql;  // one batch: several statements and comments allowed
};

// The list, ordered by version; versions are never removed or re-numbered.
std::span<const Migration> migrations();

[[nodiscard]] Result<void> run_migrations(Connection& connection, std::span<const Migration> list = migrations());

}  // namespace vextral::db
