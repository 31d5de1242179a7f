/*
 * Walks the migration list in order, asks _migrations about each version and applies those without
 * a row, so a second start with the same list changes nothing. The first failure ends the walk:
 * versions already committed stay, later ones are not tried, and the next call takes up again at
 * the one that failed.
 */
#include "db/migrations.h"

#include <chrono>

#include <fmt/format.h>

#include "db/schema.h"
#include "platform/logging.h"

namespace vextral::db {
namespace {

constexpr std::string_view kTarget = "vextral::db::migrations";

// Execution follows the order of this array, because run_migrations does not sort; versions 2 to 5
// alter or index tables that version 1 creates. A new entry goes last with a higher version.
const Migration kMigrations[] = {
    {1, "init_schema", kSchemaV1},
    {2, "add_baidu_accounts_is_active", kAddAccountsIsActive},
    {3, "add_share_monitor_share_index", kAddShareMonitorShareIndex},
    {4, "add_baidu_sync_tasks_last_source_key", kAddSyncTasksLastSourceKey},
    {5, "add_baidu_sync_execution_logs_files_unconfirmed", kAddSyncRunsFilesUnconfirmed},
};

// Whole seconds since the Unix epoch; a clock set before 1970 would give a negative count and is
// recorded as 0.
std::int64_t unix_now() {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    return seconds < 0 ? 0 : seconds;
}

// Counting a failed check as not applied cannot record a version twice: the primary key refuses
// the second insert in record, and apply then rolls back.
bool is_applied(Connection& connection, std::int32_t version) {
    auto statement = connection.prepare("SELECT COUNT(*) FROM _migrations WHERE version = ?1");
    if (!statement) return false;  // a failed check counts as not applied
    statement->bind(1, static_cast<std::int64_t>(version));
    auto row = statement->step();
    return row && *row && statement->column_int64(0) > 0;
}

Result<void> record(Connection& connection, const Migration& migration) {
    auto statement = connection.prepare("INSERT INTO _migrations (version, name, applied_at) VALUES (?1, ?2, ?3)");
    if (!statement) return std::unexpected(statement.error());
    statement->bind(1, static_cast<std::int64_t>(migration.version)).bind(2, migration.name).bind(3, unix_now());
    if (auto done = statement->run(); !done) return std::unexpected(done.error());
    return {};
}

Result<void> apply(Connection& connection, const Migration& migration) {
    // IMMEDIATE takes the write lock before any statement runs, so a busy database is met here,
    // where there is nothing to undo yet.
    if (auto begun = connection.exec("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
    auto rollback = [&](Error error) -> Result<void> {
        (void)connection.exec("ROLLBACK");  // the step's own failure is the one reported
        return std::unexpected(std::move(error));
    };
    // The migration's name becomes the message and SQLite's text the cause, so text() reads like
    // "迁移 v2 [add_baidu_accounts_is_active] 失败: duplicate column name: is_active".
    if (auto done = connection.exec(migration.sql); !done) {
        return rollback(Error{done.error().code, fmt::format("迁移 v{} [{}] 失败", migration.version, migration.name),
                              done.error().message});
    }
    if (auto done = record(connection, migration); !done) return rollback(done.error());
    // A COMMIT that finds the database busy leaves the transaction open, so it too needs the
    // rollback.
    if (auto done = connection.exec("COMMIT"); !done) return rollback(done.error());
    return {};
}

}  // namespace

std::span<const Migration> migrations() { return kMigrations; }

Result<void> run_migrations(Connection& connection, std::span<const Migration> list) {
    // Must come before the loop: is_applied and record both query this table.
    auto created = connection.exec(
        "CREATE TABLE IF NOT EXISTS _migrations ("
        "version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at INTEGER NOT NULL)");
    if (!created) return created;
    logging::info(kTarget, "数据库迁移: 最新版本 {}", list.empty() ? 0 : list.back().version);
    for (const auto& migration : list) {
        if (is_applied(connection, migration.version)) continue;
        logging::info(kTarget, "执行迁移 v{} [{}]", migration.version, migration.name);
        if (auto done = apply(connection, migration); !done) return done;
        logging::info(kTarget, "迁移 v{} 完成", migration.version);
    }
    return {};
}

}  // namespace vextral::db
