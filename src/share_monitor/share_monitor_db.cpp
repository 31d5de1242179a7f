/*
 * Stores share counters per account as timed snapshots in SQLite and answers questions about them:
 * by date, as a comparison of two dates, as trends and as chart rows. A snapshot is no record of
 * its own but the set of rows sharing one account_uk and snapshot_time, so save_snapshot must give
 * each a time of its own. The public methods that touch the database hold mutex_ for their whole
 * run, because they share the one connection; helpers ending in _locked expect it to be held
 * already. Database errors travel back as text, while rows with unexpected column types are
 * skipped on reading.
 */
#include "share_monitor/share_monitor_db.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>

#include <fmt/format.h>

#include "db/connection.h"
#include "db/init_db.h"
#include "db/reclaim_space.h"
#include "db/strict_row.h"
#include "db/transaction.h"
#include "platform/logging.h"

namespace vextral::share_monitor {
namespace {

constexpr std::string_view kTarget = "vextral::common::share_monitor";
constexpr std::string_view kTable = "baidu_share_metrics_snapshots";

// The order of these columns is a contract: the insert binds its values in this order and
// read_entry takes them back in it. A column added or moved here must change in both, and in
// kParamsPerRow.
constexpr std::string_view kEntryColumns =
    "share_id, shorturl, typical_path, status, expired_type, v_cnt, d_cnt, t_cnt";

std::unexpected<std::string> failure(const db::Error& error) { return std::unexpected(error.text()); }

// Turns a database error into its text at once, so callers can pass the error on as it is.
MonitorResult<db::Statement> prepare(db::Connection& db, std::string_view sql) {
    auto statement = db.prepare(sql);
    if (!statement) return failure(statement.error());
    return std::move(*statement);
}

// An entry read from the eight entry columns starting at `first`; none when a
// column holds another kind of value (a NULL, a text for a count), so that such
// a row is left out rather than guessed.
std::optional<ShareSnapshotEntry> read_entry(const db::Statement& s, int first) {
    db::StrictRow row(s, first);
    // Each call on row takes the next column, and braced initialisers run from left to right, so
    // the fields must stay in the order of kEntryColumns. Failure is checked once at the end,
    // after all eight have been read.
    ShareSnapshotEntry entry{.share_id = row.int64(), .shorturl = row.text(), .typical_path = row.text(),
                             .status = row.int32(), .expired_type = row.int32(), .v_cnt = row.int64(),
                             .d_cnt = row.int64(), .t_cnt = row.int64()};
    if (row.failed()) return std::nullopt;
    return entry;
}

// Steps through every row, keeping what `read` makes of it (none skips the row).
template <typename Row, typename Read>
MonitorResult<std::vector<Row>> collect(db::Statement& statement, Read read) {
    // The loop ends in one of two ways: step reports no further row and the kept rows are
    // returned, or it fails and the rows gathered so far are dropped with the error. A caller
    // therefore never mistakes a partial list for a full one.
    std::vector<Row> rows;
    while (true) {
        auto row = statement.step();
        if (!row) return failure(row.error());
        if (!*row) return rows;
        if (auto value = read(statement)) rows.push_back(std::move(*value));
    }
}

// Rows of a snapshot per insert statement: SQLite's limit of 32,766 parameters
// allows far more, but beyond a page of records the gain is gone.
constexpr std::size_t kRowsPerInsert = 100;
// The number of columns in kEntryColumns. A full statement thus uses 2 + 100 * 8 = 802 parameters.
constexpr int kParamsPerRow = 8;

// "INSERT ... VALUES (?1, ?2, ?3, ..., ?10, ?2), (?1, ?2, ?11, ..., ?18, ?2), ...":
// the account and the snapshot time are shared; each row has its own eight.
std::string snapshot_insert_sql(std::size_t rows) {
    auto sql = fmt::format("INSERT INTO {} (account_uk, snapshot_time, {}, created_at) VALUES ", kTable, kEntryColumns);
    for (std::size_t row = 0; row < rows; ++row) {
        // Parameters 1 and 2 are the shared ones, so the first row's own values start at 3 and end
        // at 10, and the second row's start at 3 + 1 * 8 = 11 and end at 18. The closing ?2 fills
        // created_at with the snapshot time.
        auto first = 3 + static_cast<int>(row) * kParamsPerRow;
        sql += fmt::format("{}(?1, ?2, ?{}, ?{}, ?{}, ?{}, ?{}, ?{}, ?{}, ?{}, ?2)", row == 0 ? "" : ", ", first,
                           first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, first + 7);
    }
    return sql;
}

// Runs a statement built by snapshot_insert_sql for exactly entries.size() rows; with another
// count the numbers bound here would not match its placeholders.
[[nodiscard]] db::Result<std::int64_t> insert_rows(db::Statement& insert, std::int64_t account_uk, std::int64_t snapshot_time,
                                     std::span<const ShareSnapshotEntry> entries) {
    // The same statement serves several chunks, and SQLite accepts new bindings only after a
    // reset.
    insert.reset();
    insert.bind(1, account_uk).bind(2, snapshot_time);
    int param = 3;
    for (const auto& entry : entries) {
        insert.bind(param, entry.share_id).bind(param + 1, entry.shorturl).bind(param + 2, entry.typical_path)
            .bind(param + 3, entry.status).bind(param + 4, entry.expired_type).bind(param + 5, entry.v_cnt)
            .bind(param + 6, entry.d_cnt).bind(param + 7, entry.t_cnt);
        param += kParamsPerRow;
    }
    return insert.run();
}

// The stored fields of a share record; its texts are moved out of an rvalue.
template <typename Record>
ShareSnapshotEntry entry_of(Record&& record) {
    // Forwarding the record twice is sound, because each use moves only the one text it names. For
    // a const record the same code copies, which the save_snapshot taking records relies on.
    return {record.shareId, std::forward<Record>(record).shorturl, std::forward<Record>(record).typicalPath,
            record.status, record.expiredType, record.vCnt, record.dCnt, record.tCnt};
}

// Adds up every row, so a share_id present twice counts twice here, while by_share_id keeps just
// one of its rows.
GlobalTrendPoint totals(std::int64_t time, const std::vector<ShareSnapshotEntry>& entries) {
    GlobalTrendPoint point{time};
    for (const auto& entry : entries) {
        point.total_v_cnt += entry.v_cnt;
        point.total_d_cnt += entry.d_cnt;
        point.total_t_cnt += entry.t_cnt;
    }
    return point;
}

// Later rows of one share_id replace earlier ones.
std::map<std::int64_t, const ShareSnapshotEntry*> by_share_id(const std::vector<ShareSnapshotEntry>& entries) {
    // The map points into entries, so that vector must outlive it and must not grow or be moved
    // from meanwhile.
    std::map<std::int64_t, const ShareSnapshotEntry*> index;
    for (const auto& entry : entries) index[entry.share_id] = &entry;
    return index;
}

// One delta for each share_id found in either snapshot, the highest id first. A share with 10
// views in a and 25 in b gives 15; fewer in b gives a negative number. The texts come from a where
// the share is there, otherwise from b.
std::vector<ShareMetricsDelta> deltas_between(const std::vector<ShareSnapshotEntry>& a,
                                              const std::vector<ShareSnapshotEntry>& b) {
    auto in_a = by_share_id(a);
    auto in_b = by_share_id(b);
    std::set<std::int64_t, std::greater<>> ids;
    for (const auto& [id, entry] : in_a) ids.insert(id);
    for (const auto& [id, entry] : in_b) ids.insert(id);
    std::vector<ShareMetricsDelta> deltas;
    deltas.reserve(ids.size());
    for (auto id : ids) {
        auto found_a = in_a.find(id);
        auto found_b = in_b.find(id);
        // A share missing on one side is compared with itself, so its deltas are 0 rather than its
        // full count: a new share with 40 views in b gives 40 - 40 = 0. Every id comes from one of
        // the two maps, so the fallback iterator is always valid.
        const auto& base = found_a != in_a.end() ? *found_a->second : *found_b->second;
        const auto& current = found_b != in_b.end() ? *found_b->second : *found_a->second;
        deltas.push_back({id, base.shorturl, base.typical_path, current.v_cnt - base.v_cnt, current.d_cnt - base.d_cnt,
                          current.t_cnt - base.t_cnt});
    }
    return deltas;
}

}  // namespace

// The cache size belongs to this connection alone and is not stored in the file, so it is set at
// each open. A negative value is in KiB: 8192 KiB are 8 MiB.
MonitorResult<std::shared_ptr<ShareMonitorDb>> ShareMonitorDb::create(const std::filesystem::path& data_dir,
                                                                      std::shared_ptr<runtime::Clock> clock) {
    auto connection = db::connection::open_db(data_dir / db::kDatabaseFileName);
    if (!connection) return failure(connection.error());
    // One share's chart reads one row per snapshot, each on a page of its own:
    // 720 hourly snapshots are more pages than the default 2 MiB cache holds.
    (void)connection->exec("PRAGMA cache_size = -8192");  // a speed hint: the default cache reads the same rows
    return std::make_shared<ShareMonitorDb>(std::move(*connection), std::move(clock));
}

ShareMonitorDb::ShareMonitorDb(db::Connection connection, std::shared_ptr<runtime::Clock> clock)
    : db_(std::move(connection)), clock_(std::move(clock)) {}

// An account without a row is a success holding an empty optional; the error side is for database
// failures only.
MonitorResult<std::optional<ShareMonitorConfig>> ShareMonitorDb::get_config(std::int64_t account_uk) {
    std::lock_guard lock(mutex_);
    auto s = prepare(db_, "SELECT account_uk, enabled, interval_seconds FROM baidu_share_monitor_config "
                          "WHERE account_uk = ?1");
    if (!s) return std::unexpected(s.error());
    s->bind(1, account_uk);
    auto row = s->step();
    if (!row) return failure(row.error());
    if (!*row) return std::optional<ShareMonitorConfig>();
    return ShareMonitorConfig{s->column_int64(0), s->column_int64(1) != 0, s->column_int64(2)};
}

MonitorResult<void> ShareMonitorDb::save_config(const ShareMonitorConfig& config) {
    std::lock_guard lock(mutex_);
    auto s = prepare(db_, "INSERT OR REPLACE INTO baidu_share_monitor_config "
                          "(account_uk, enabled, interval_seconds, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)");
    if (!s) return std::unexpected(s.error());
    // The flag is stored as 1 or 0, and get_config reads any other value than 0 as enabled. One
    // clock reading fills both created_at and updated_at.
    s->bind(1, config.account_uk).bind(2, config.enabled ? 1 : 0).bind(3, config.interval_seconds)
        .bind(4, clock_->unix_seconds());
    if (auto done = s->run(); !done) return failure(done.error());
    return {};
}

ShareSnapshotEntry snapshot_entry(file_api::ShareRecordItem&& record) { return entry_of(std::move(record)); }

// Converts the records before any lock is taken and leaves the locking to the overload it calls;
// locking mutex_ here as well would lock it twice on one thread.
MonitorResult<std::int64_t> ShareMonitorDb::save_snapshot(std::int64_t account_uk,
                                                          const std::vector<file_api::ShareRecordItem>& records) {
    std::vector<ShareSnapshotEntry> entries;
    entries.reserve(records.size());
    for (const auto& record : records) entries.push_back(entry_of(record));
    return save_snapshot(account_uk, entries);
}

MonitorResult<std::int64_t> ShareMonitorDb::save_snapshot(std::int64_t account_uk,
                                                          std::span<const ShareSnapshotEntry> entries) {
    std::lock_guard lock(mutex_);
    auto transaction = db::Transaction::begin(db_);
    if (!transaction) return failure(transaction.error());
    // MAX without GROUP BY yields one row even when the account has no snapshot, with a NULL in
    // it, which is why the column is tested for NULL below and not the row for absence.
    auto latest = prepare(db_, fmt::format("SELECT MAX(snapshot_time) FROM {} WHERE account_uk = ?1", kTable));
    if (!latest) return std::unexpected(latest.error());
    latest->bind(1, account_uk);
    if (auto row = latest->step(); !row) return failure(row.error());
    auto snapshot_time = clock_->unix_seconds();
    // Keeps the times of an account strictly rising. If the newest snapshot is at 1000 and the
    // clock says 1000, or 900 after being set back, the new one gets 1001. With an equal time the
    // two would merge into one snapshot, since only the time tells them apart.
    if (!latest->column_is_null(0)) snapshot_time = std::max(snapshot_time, latest->column_int64(0) + 1);

    // Many rows per statement: each statement's own cost (its start, and the
    // AUTOINCREMENT counter it reads and writes back) is paid once per chunk
    // instead of once per row. Only the last chunk can be shorter.
    std::optional<db::Statement> insert;
    // The chunk size the current statement was built for; 0 matches no chunk, so the first one
    // always prepares. For 250 entries the chunks are 100, 100 and 50: the second reuses the first
    // statement, and the third needs a shorter one.
    std::size_t prepared_rows = 0;
    for (std::size_t first = 0; first < entries.size(); first += kRowsPerInsert) {
        auto rows = entries.subspan(first, std::min(kRowsPerInsert, entries.size() - first));
        if (rows.size() != prepared_rows) {
            auto prepared = prepare(db_, snapshot_insert_sql(rows.size()));
            if (!prepared) return std::unexpected(prepared.error());
            insert = std::move(*prepared);
            prepared_rows = rows.size();
        }
        if (auto done = insert_rows(*insert, account_uk, snapshot_time, rows); !done) return failure(done.error());
    }
    // Committed only after the last chunk, so readers never meet a snapshot with part of its
    // shares. With no entries the commit still happens and the time is returned, but no row
    // carries it.
    if (auto done = transaction->commit(); !done) return failure(done.error());
    logging::info(kTarget, "保存快照成功: account_uk={}, {} 条记录, snapshot_time={}", account_uk, entries.size(),
                  snapshot_time);
    return snapshot_time;
}

// Days in local time, the newest first. Two snapshots at 10:00 and 22:00 of one day give one date.
// snapshot_at_date reads its date in local time too, so a date listed here leads to a snapshot of
// that day.
MonitorResult<std::vector<std::string>> ShareMonitorDb::available_dates(std::int64_t account_uk) {
    std::lock_guard lock(mutex_);
    // The distinct times first, from the index, so that each is converted once.
    auto s = prepare(db_, fmt::format("SELECT DISTINCT date(t, 'unixepoch', 'localtime') AS d FROM "
                                      "(SELECT DISTINCT snapshot_time AS t FROM {} WHERE account_uk = ?1) "
                                      "ORDER BY d DESC",
                                      kTable));
    if (!s) return std::unexpected(s.error());
    s->bind(1, account_uk);
    return collect<std::string>(*s, [](const db::Statement& s) -> std::optional<std::string> {
        db::StrictRow row(s);
        auto date = row.text();
        if (row.failed()) return std::nullopt;
        return date;
    });
}

MonitorResult<ShareSnapshot> ShareMonitorDb::snapshot_at_date(std::int64_t account_uk, const std::string& date) {
    std::lock_guard lock(mutex_);
    return snapshot_at_date_locked(account_uk, date);
}

// Takes the newest snapshot up to the last second of the local day, so a day without one falls
// back to an earlier day: with snapshots on the 1st and the 5th, the 3rd gives that of the 1st.
// The caller must look at snapshot_time to know which day it got. Requires mutex_ to be held.
MonitorResult<ShareSnapshot> ShareMonitorDb::snapshot_at_date_locked(std::int64_t account_uk, const std::string& date) {
    // A text that is no date gives a null bound, and so no snapshot.
    auto latest = prepare(db_, fmt::format("SELECT MAX(snapshot_time) FROM {} WHERE account_uk = ?1 AND "
                                           "snapshot_time <= CAST(strftime('%s', ?2 || ' 23:59:59', 'utc') AS INTEGER)",
                                           kTable));
    if (!latest) return std::unexpected(latest.error());
    latest->bind(1, account_uk).bind(2, date);
    if (auto row = latest->step(); !row) return failure(row.error());
    if (latest->column_is_null(0)) return std::unexpected(fmt::format("{} 及之前没有快照", date));
    ShareSnapshot snapshot{latest->column_int64(0), {}};

    // Ordering by id makes the sequence of entries repeatable, which matters to by_share_id: among
    // rows of one share_id the last one read wins.
    auto rows = prepare(db_, fmt::format("SELECT {} FROM {} WHERE account_uk = ?1 AND snapshot_time = ?2 ORDER BY id",
                                         kEntryColumns, kTable));
    if (!rows) return std::unexpected(rows.error());
    rows->bind(1, account_uk).bind(2, snapshot.snapshot_time);
    auto entries = collect<ShareSnapshotEntry>(*rows, [](const db::Statement& row) { return read_entry(row, 0); });
    if (!entries) return std::unexpected(entries.error());
    snapshot.entries = std::move(*entries);
    return snapshot;
}

MonitorResult<ShareSnapshotComparison> ShareMonitorDb::compare_snapshots(std::int64_t account_uk,
                                                                         const std::string& date_a,
                                                                         const std::string& date_b) {
    // One lock spans both reads, so no save or cleanup through this object can come between them.
    // This is why the _locked variant is called: snapshot_at_date would take the mutex again.
    std::lock_guard lock(mutex_);
    auto a = snapshot_at_date_locked(account_uk, date_a);
    if (!a) return std::unexpected(a.error());
    auto b = snapshot_at_date_locked(account_uk, date_b);
    if (!b) return std::unexpected(b.error());
    ShareSnapshotComparison comparison;
    comparison.time_a = a->snapshot_time;
    comparison.time_b = b->snapshot_time;
    comparison.deltas = deltas_between(a->entries, b->entries);
    comparison.global_a = totals(a->snapshot_time, a->entries);
    comparison.global_b = totals(b->snapshot_time, b->entries);
    // Taken from the totals and not from the sum of the deltas, and the two can differ: a share
    // with 40 views that is gone in b has a delta of 0, yet lowers the total by 40. The time field
    // has no meaning in a difference and is 0.
    comparison.global_delta = {0, comparison.global_b.total_v_cnt - comparison.global_a.total_v_cnt,
                               comparison.global_b.total_d_cnt - comparison.global_a.total_d_cnt,
                               comparison.global_b.total_t_cnt - comparison.global_a.total_t_cnt};
    // Moved out last, because the deltas and totals above still read these vectors.
    comparison.entries_a = std::move(a->entries);
    comparison.entries_b = std::move(b->entries);
    return comparison;
}

// One point for each snapshot time from start to end, both included; a start after the end gives
// an empty list. SUM passes over NULLs, and a group holding nothing else sums to NULL, so its
// point is left out instead of shown as 0.
MonitorResult<std::vector<GlobalTrendPoint>> ShareMonitorDb::global_trend(std::int64_t account_uk, std::int64_t start,
                                                                          std::int64_t end) {
    std::lock_guard lock(mutex_);
    auto s = prepare(db_, fmt::format("SELECT snapshot_time, SUM(v_cnt), SUM(d_cnt), SUM(t_cnt) FROM {} "
                                      "WHERE account_uk = ?1 AND snapshot_time BETWEEN ?2 AND ?3 "
                                      "GROUP BY snapshot_time ORDER BY snapshot_time",
                                      kTable));
    if (!s) return std::unexpected(s.error());
    s->bind(1, account_uk).bind(2, start).bind(3, end);
    return collect<GlobalTrendPoint>(*s, [](const db::Statement& s) -> std::optional<GlobalTrendPoint> {
        db::StrictRow row(s);
        GlobalTrendPoint point{row.int64(), row.int64(), row.int64(), row.int64()};
        if (row.failed()) return std::nullopt;
        return point;
    });
}

MonitorResult<std::vector<ShareChartRow>> ShareMonitorDb::chart_data(std::int64_t account_uk, std::int64_t start,
                                                                     std::int64_t end,
                                                                     std::optional<std::int64_t> share_id) {
    std::lock_guard lock(mutex_);
    // Two statements, so that one share's rows come from the index on
    // (account_uk, share_id, snapshot_time) instead of every share's rows.
    auto s = prepare(db_, fmt::format("SELECT snapshot_time, {} FROM {} WHERE account_uk = ?1 {} "
                                      "AND snapshot_time BETWEEN ?2 AND ?3 ORDER BY snapshot_time, id",
                                      kEntryColumns, kTable, share_id ? "AND share_id = ?4" : ""));
    if (!s) return std::unexpected(s.error());
    s->bind(1, account_uk).bind(2, start).bind(3, end);
    // The placeholder ?4 exists only in the statement built for a single share, so the bind
    // depends on the same test as the text.
    if (share_id) s->bind(4, *share_id);
    return collect<ShareChartRow>(*s, [](const db::Statement& s) -> std::optional<ShareChartRow> {
        db::StrictRow row(s);
        auto time = row.int64();
        // Column 0 is the time and the entry begins at column 1. read_entry checks its columns
        // with a StrictRow of its own, so both results must be tested before the row is kept.
        auto entry = read_entry(s, 1);
        if (row.failed() || !entry) return std::nullopt;
        return ShareChartRow{time, std::move(*entry)};
    });
}

MonitorResult<SnapshotCleanup> ShareMonitorDb::cleanup_snapshots(std::int64_t account_uk, std::int64_t keep_count) {
    std::lock_guard lock(mutex_);
    // SQLite's LIMIT: 0 keeps none, a negative count keeps all.
    const auto older = fmt::format("FROM {0} WHERE account_uk = ?1 AND snapshot_time NOT IN "
                                   "(SELECT DISTINCT snapshot_time FROM {0} WHERE account_uk = ?1 "
                                   "ORDER BY snapshot_time DESC LIMIT ?2)",
                                   kTable);
    // Counted under the same lock as the deletion, so the count is of the rows it removes.
    SnapshotCleanup cleanup;
    {
        // Count and deletion share the text in older and must bind the same two values, or they
        // would speak of different rows. The block closes the count's statement, which has been
        // stepped but not run to its end, before space is reclaimed.
        auto count = prepare(db_, fmt::format("SELECT COUNT(DISTINCT snapshot_time) {}", older));
        if (!count) return std::unexpected(count.error());
        count->bind(1, account_uk).bind(2, keep_count);
        if (auto row = count->step(); !row) return failure(row.error());
        cleanup.snapshots = count->column_int64(0);
    }
    auto s = prepare(db_, fmt::format("DELETE {}", older));
    if (!s) return std::unexpected(s.error());
    s->bind(1, account_uk).bind(2, keep_count);
    auto deleted = s->run();
    if (!deleted) return failure(deleted.error());
    cleanup.rows = *deleted;
    // When nothing was deleted there is no space to win back, so the costly reclaim is skipped.
    if (*deleted > 0) {
        logging::warn(kTarget, "清理了 {} 条旧快照数据 (account_uk={})", *deleted, account_uk);
        *s = db::Statement{};  // VACUUM refuses to run beside an unfinished statement
        db::reclaim_space(db_);
    }
    return cleanup;
}

}  // namespace vextral::share_monitor
