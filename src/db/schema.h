#pragma once
// The database schema: the SQL text of migration 1 (every table and index,
// each created only if missing) and the column that migration 2 adds.

#include <string_view>

namespace vextral::db {

extern const std::string_view kSchemaV1;
extern const std::string_view kAddAccountsIsActive;

}  // namespace vextral::db
