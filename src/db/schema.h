#pragma once
// The database schema: the SQL text of migration 1 (every table and index,
// each created only if missing), the column that migration 2 adds and the
// index that migration 3 adds, and the columns of migrations 4 and 5.

#include <string_view>

namespace vextral::db {

extern const std::string_view kSchemaV1;
extern const std::string_view kAddAccountsIsActive;
extern const std::string_view kAddShareMonitorShareIndex;
extern const std::string_view kAddSyncTasksLastSourceKey;
extern const std::string_view kAddSyncRunsFilesUnconfirmed;

}  // namespace vextral::db
