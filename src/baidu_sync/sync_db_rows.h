#pragma once
// Inside the sync store: its column lists, row readers and the small steps
// every operation takes (prepare, run, collect rows), with errors as text.

#include <string_view>
#include <utility>
#include <vector>

#include "baidu_sync/sync_db.h"
#include "db/strict_row.h"

namespace vextral::baidu_sync::store {

// The 27 columns of baidu_sync_tasks in table order.
inline constexpr std::string_view kTaskColumns =
    "id, name, sync_type, enabled, status, source_config, source_selected_dirs, target_path, account_uk, "
    "schedule_type, interval_seconds, cron_expression, sync_rules, full_sync, page_size, transfer_batch_size, "
    "max_concurrent_dirs, created_after_days, last_run_at, next_run_at, total_runs, total_files_synced, "
    "last_execution_status, last_error_message, sort_order, created_at, updated_at";

// The 27 columns of baidu_sync_execution_logs in table order.
inline constexpr std::string_view kExecutionLogColumns =
    "id, task_id, sync_type, started_at, finished_at, status, files_new, files_skipped, files_deleted, files_failed, "
    "files_renamed, error_message, duration_ms, api_calls_count, api_avg_response_ms, retry_count, "
    "rate_limit_waits_count, rate_limit_wait_ms, peak_memory_mb, concurrent_dirs_avg, list_files_ms, md5_dedup_ms, "
    "transfer_ms, rename_ms, delete_ms, mirror_sync_ms, files_unconfirmed";

inline std::unexpected<std::string> failure(const db::Error& error) { return std::unexpected(error.text()); }

[[nodiscard]] inline DbResult<db::Statement> prepare(db::Connection& connection, std::string_view sql) {
    auto statement = connection.prepare(sql);
    if (!statement) return failure(statement.error());
    return std::move(*statement);
}

// Runs a write to its end; answers the rows it changed.
[[nodiscard]] inline DbResult<std::int64_t> run(db::Statement& statement) {
    auto changed = statement.run();
    if (!changed) return failure(changed.error());
    return *changed;
}

// A write's outcome without its count.
[[nodiscard]] inline DbResult<void> done(const DbResult<std::int64_t>& changed) {
    if (!changed) return std::unexpected(changed.error());
    return {};
}

// Prepares, binds (a callable given the statement) and runs one write.
template <typename Bind>
[[nodiscard]] DbResult<std::int64_t> write(db::Connection& connection, std::string_view sql, Bind&& bind) {
    auto statement = prepare(connection, sql);
    if (!statement) return std::unexpected(statement.error());
    bind(*statement);
    return run(*statement);
}

// Every row through `read` (StrictRow& → record); the first failure fails all.
template <typename Read>
[[nodiscard]] auto collect(db::Statement& statement, Read&& read) -> DbResult<std::vector<decltype(read(std::declval<db::StrictRow&>()))>> {
    std::vector<decltype(read(std::declval<db::StrictRow&>()))> rows;
    while (true) {
        auto more = statement.step();
        if (!more) return failure(more.error());
        if (!*more) return rows;
        db::StrictRow row(statement);
        auto record = read(row);
        if (row.failed()) return failure(*row.error());
        rows.push_back(std::move(record));
    }
}

// The one row of a query that always answers one (a COUNT, a COALESCE), read by `read`.
template <typename Read>
[[nodiscard]] auto single(db::Connection& connection, std::string_view sql, Read&& read)
    -> DbResult<decltype(read(std::declval<db::StrictRow&>()))> {
    auto s = prepare(connection, sql);
    if (!s) return std::unexpected(s.error());
    auto values = collect(*s, read);
    if (!values) return std::unexpected(values.error());
    if (values->empty()) return std::unexpected(std::string("Query returned no rows"));
    return std::move(values->front());
}

BaiduSyncTask read_task(db::StrictRow& row);
SyncExecutionLog read_execution_log(db::StrictRow& row);

}  // namespace vextral::baidu_sync::store
