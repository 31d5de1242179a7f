// The dashboard statistics: seven statements under one hold of the store's lock.
#include <fmt/format.h>

#include "baidu_sync/sync_db_rows.h"

namespace vextral::baidu_sync {
using namespace store;
namespace {

// The single value of a one-row query, read by `read`.
template <typename Read>
auto single(db::Connection& connection, std::string_view sql, Read&& read)
    -> DbResult<decltype(read(std::declval<db::StrictRow&>()))> {
    auto s = prepare(connection, sql);
    if (!s) return std::unexpected(s.error());
    auto values = collect(*s, read);
    if (!values) return std::unexpected(values.error());
    // An aggregate without GROUP BY, like the four queries passed here, gives one row even over an
    // empty table, so this branch guards the call to front() and is not an ordinary outcome.
    if (values->empty()) return std::unexpected(std::string("Query returned no rows"));
    return std::move(values->front());
}

}  // namespace

// Answers figures of two scopes. The four totals come from the task table and ignore start and
// end, while the recent runs, the buckets and the status counts cover only runs whose started_at
// lies between the two, both ends included. Any granularity other than "hour" falls back to day
// buckets.
DbResult<BaiduSyncDashboardStats> BaiduSyncDb::get_dashboard_stats(std::int64_t start, std::int64_t end,
                                                                   const std::string& granularity) {
    // Local time comes from SQLite's date functions, in the C library's zone.
    std::string_view bucket = granularity == "hour"
                                  ? "strftime('%Y-%m-%d %H:00', started_at, 'unixepoch', 'localtime')"
                                  : "date(started_at, 'unixepoch', 'localtime')";
    auto int32 = [](db::StrictRow& row) { return row.int32(); };
    auto int64 = [](db::StrictRow& row) { return row.int64(); };
    BaiduSyncDashboardStats stats;

    // Held until the return, so a write through this object cannot land between two statements and
    // make the totals disagree with the lists.
    std::lock_guard lock(mutex_);
    auto total_tasks = single(db_, "SELECT COUNT(*) FROM baidu_sync_tasks", int32);
    if (!total_tasks) return std::unexpected(total_tasks.error());
    auto active = single(db_, "SELECT COUNT(*) FROM baidu_sync_tasks WHERE enabled = 1 AND status = 'running'", int32);
    if (!active) return std::unexpected(active.error());
    // SUM over no rows is NULL, which COALESCE turns into the 0 an integer read needs.
    auto files = single(db_, "SELECT COALESCE(SUM(total_files_synced), 0) FROM baidu_sync_tasks", int64);
    if (!files) return std::unexpected(files.error());
    auto runs = single(db_, "SELECT COALESCE(SUM(total_runs), 0) FROM baidu_sync_tasks", int64);
    if (!runs) return std::unexpected(runs.error());
    stats.total_tasks = *total_tasks;
    stats.active_tasks = *active;
    stats.total_files_synced = *files;
    stats.total_runs = *runs;

    auto recent = prepare(db_, fmt::format("SELECT {} FROM baidu_sync_execution_logs WHERE started_at >= ?1 AND "
                                           "started_at <= ?2 ORDER BY started_at DESC LIMIT 20",
                                           kExecutionLogColumns));
    if (!recent) return std::unexpected(recent.error());
    recent->bind(1, start).bind(2, end);
    auto logs = collect(*recent, read_execution_log);
    if (!logs) return std::unexpected(logs.error());
    stats.recent_logs = std::move(*logs);

    // The bucket text is one of two literals, so the caller's granularity does not enter the SQL.
    // In UTC, a run started at 3700 falls into "1970-01-01 01:00" by hour and "1970-01-01" by day.
    // Both forms are zero-padded, so ordering them as text is ordering them by time. Hours or days
    // without a run give no row.
    auto buckets = prepare(db_, fmt::format("SELECT {} as date, COUNT(*) as exec_count, "
                                            "COALESCE(SUM(files_new), 0) as total_new, "
                                            "COALESCE(SUM(files_skipped), 0) as total_skipped, "
                                            "COALESCE(SUM(files_deleted), 0) as total_deleted, "
                                            "COALESCE(SUM(files_failed), 0) as total_failed, "
                                            "COALESCE(SUM(files_renamed), 0) as total_renamed, "
                                            "AVG(duration_ms) as avg_duration_ms FROM baidu_sync_execution_logs "
                                            "WHERE started_at >= ?1 AND started_at <= ?2 GROUP BY date ORDER BY date ASC",
                                            bucket));
    if (!buckets) return std::unexpected(buckets.error());
    buckets->bind(1, start).bind(2, end);
    auto daily = collect(*buckets, [](db::StrictRow& row) {
        // Braces evaluate from left to right and each read takes the next column, so this order
        // must follow the SELECT. The average is optional because AVG gives NULL when no run in
        // the bucket has a duration.
        return BaiduSyncDailyStat{row.text(),  row.int32(), row.int64(), row.int64(),
                                  row.int64(), row.int64(), row.int64(), row.optional_real()};
    });
    if (!daily) return std::unexpected(daily.error());
    stats.daily_stats = std::move(*daily);

    auto statuses = prepare(db_, "SELECT status, COUNT(*) FROM baidu_sync_execution_logs "
                                 "WHERE started_at >= ?1 AND started_at <= ?2 GROUP BY status");
    if (!statuses) return std::unexpected(statuses.error());
    statuses->bind(1, start).bind(2, end);
    auto counts = collect(*statuses, [](db::StrictRow& row) { return std::pair{row.text(), row.int64()}; });
    if (!counts) return std::unexpected(counts.error());
    // GROUP BY gives each status once, so no two of the inserted pairs share a key.
    stats.status_counts.insert(counts->begin(), counts->end());
    return stats;
}

}  // namespace vextral::baidu_sync
