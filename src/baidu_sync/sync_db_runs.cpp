// The run history, account and share-key operations of the sync store.
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "baidu_sync/sync_db_rows.h"
#include "db/transaction.h"

namespace vextral::baidu_sync {
using namespace store;
namespace {

// Used when the caller of a run listing gives no limit.
constexpr std::int32_t kDefaultRunLimit = 50;

// The 16 columns without id. The insert pairs them with ?1 to ?16 and the reads put "id, " before
// them, so a change of order here must be made in read_file_record and bind_file_record too.
constexpr std::string_view kFileRecordColumns =
    "execution_id, task_id, sync_type, filename, new_name, md5, file_size, source_path, target_path, status, "
    "error_message, synced_at, is_directory, operation_type, operation_time, netdisk_path";

// Reads by position: id first, then the columns in the order of kFileRecordColumns. A value that
// does not convert is not reported here; collect checks row.failed() after the record is built and
// then drops it.
SyncFileRecord read_file_record(db::StrictRow& row) {
    SyncFileRecord r;
    r.id = row.int64();
    row.read(r.execution_id, r.task_id, r.sync_type, r.filename, r.new_name, r.md5);
    r.file_size = row.optional_int64().value_or(0);  // the column may hold NULL: a size of 0
    row.read(r.source_path, r.target_path, r.status, r.error_message, r.synced_at, r.is_directory, r.operation_type,
             r.operation_time, r.netdisk_path);
    return r;
}

// Binds all 16 values, so a reused statement carries nothing over from the record before. The
// record's id is left out, as it is from the insert's column list.
void bind_file_record(db::Statement& s, const SyncFileRecord& r) {
    s.bind(1, r.execution_id).bind(2, r.task_id).bind(3, r.sync_type).bind(4, r.filename).bind(5, r.new_name);
    s.bind(6, r.md5).bind(7, r.file_size).bind(8, r.source_path).bind(9, r.target_path).bind(10, r.status);
    s.bind(11, r.error_message).bind(12, r.synced_at).bind(13, r.is_directory).bind(14, r.operation_type);
    s.bind(15, r.operation_time).bind(16, r.netdisk_path);
}

// The columns from finished_at on, as ?2 … ?23, and files_unconfirmed as ?27.
void bind_execution_results(db::Statement& s, const SyncExecutionLog& log) {
    // The insert and the update share this function, so both SQL texts must give a number the same
    // column. In the update, 24 to 26 are simply gaps.
    s.bind(2, log.finished_at).bind(3, log.status).bind(4, log.files_new).bind(5, log.files_skipped);
    s.bind(6, log.files_deleted).bind(7, log.files_failed).bind(8, log.files_renamed).bind(9, log.error_message);
    s.bind(10, log.duration_ms).bind(11, log.api_calls_count).bind(12, log.api_avg_response_ms);
    s.bind(13, log.retry_count).bind(14, log.rate_limit_waits_count).bind(15, log.rate_limit_wait_ms);
    s.bind(16, log.peak_memory_mb).bind(17, log.concurrent_dirs_avg).bind(18, log.list_files_ms);
    s.bind(19, log.md5_dedup_ms).bind(20, log.transfer_ms).bind(21, log.rename_ms).bind(22, log.delete_ms);
    s.bind(23, log.mirror_sync_ms).bind(27, log.files_unconfirmed);
}

}  // namespace

namespace store {

// The three read calls continue one another through the row and take 12, 8 and 7 values, the 27 of
// kExecutionLogColumns in that order. Swapping two fields of the same type would compile and
// quietly exchange their values.
SyncExecutionLog read_execution_log(db::StrictRow& row) {
    SyncExecutionLog log;
    row.read(log.id, log.task_id, log.sync_type, log.started_at, log.finished_at, log.status, log.files_new,
             log.files_skipped, log.files_deleted, log.files_failed, log.files_renamed, log.error_message);
    row.read(log.duration_ms, log.api_calls_count, log.api_avg_response_ms, log.retry_count,
             log.rate_limit_waits_count, log.rate_limit_wait_ms, log.peak_memory_mb, log.concurrent_dirs_avg);
    row.read(log.list_files_ms, log.md5_dedup_ms, log.transfer_ms, log.rename_ms, log.delete_ms, log.mirror_sync_ms,
             log.files_unconfirmed);
    return log;
}

}  // namespace store

DbResult<void> BaiduSyncDb::insert_execution_log(const SyncExecutionLog& log) {
    std::lock_guard lock(mutex_);
    // The result columns keep the numbers the update gives them; the three
    // columns only an insert writes follow as ?24 … ?26.
    return done(write(db_,
                      fmt::format("INSERT INTO baidu_sync_execution_logs ({}) VALUES (?1, ?24, ?25, ?26, ?2, ?3, ?4, "
                                  "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, "
                                  "?22, ?23, ?27)",
                                  kExecutionLogColumns),
                      [&](db::Statement& s) {
                          // These are the values outside the shared results. In the column list,
                          // ?1 and ?24 to ?26 fill the first four places, ?2 to ?23 the next 22
                          // and ?27 the last, which makes 27.
                          s.bind(1, log.id).bind(24, log.task_id).bind(25, log.sync_type).bind(26, log.started_at);
                          bind_execution_results(s, log);
                      }));
}

// Rewrites every result column of the run from `log`, so the caller must pass the full record and
// not just what changed. The task, sync type and start time stay as inserted. An unknown id
// changes no row and still counts as success, because done drops the row count.
DbResult<void> BaiduSyncDb::update_execution_log(const SyncExecutionLog& log) {
    std::lock_guard lock(mutex_);
    return done(write(db_,
                      "UPDATE baidu_sync_execution_logs SET finished_at = ?2, status = ?3, files_new = ?4, "
                      "files_skipped = ?5, files_deleted = ?6, files_failed = ?7, files_renamed = ?8, "
                      "error_message = ?9, duration_ms = ?10, api_calls_count = ?11, api_avg_response_ms = ?12, "
                      "retry_count = ?13, rate_limit_waits_count = ?14, rate_limit_wait_ms = ?15, "
                      "peak_memory_mb = ?16, concurrent_dirs_avg = ?17, list_files_ms = ?18, md5_dedup_ms = ?19, "
                      "transfer_ms = ?20, rename_ms = ?21, delete_ms = ?22, mirror_sync_ms = ?23, "
                      "files_unconfirmed = ?27 WHERE id = ?1",
                      [&](db::Statement& s) {
                          s.bind(1, log.id);
                          bind_execution_results(s, log);
                      }));
}

namespace {

// When a run started, both ends included.
struct StartedBetween {
    // A `from` later than `to` matches no run.
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// The task's runs, those that started in `range` when one is given, newest first.
DbResult<std::vector<SyncExecutionLog>> execution_logs_of(db::Connection& db, const std::string& task_id,
                                                          std::optional<StartedBetween> range,
                                                          std::optional<std::int32_t> limit) {
    // Without a range, ?2 and ?3 are absent from the text while the limit stays ?4, so the numbers
    // mean the same in both forms. The range text ends in a space to keep it apart from ORDER BY.
    auto s = prepare(db, fmt::format("SELECT {} FROM baidu_sync_execution_logs WHERE task_id = ?1 {}"
                                     "ORDER BY started_at DESC LIMIT ?4",
                                     kExecutionLogColumns, range ? "AND started_at >= ?2 AND started_at <= ?3 " : ""));
    if (!s) return std::unexpected(s.error());
    // The default replaces only a limit that is not given. A limit of 0 gives no runs, and SQLite
    // takes a negative one as no limit.
    s->bind(1, task_id).bind(4, limit.value_or(kDefaultRunLimit));
    // Bound only when the text holds these parameters, since SQLite rejects a bind to a number
    // beyond or outside the statement's own.
    if (range) s->bind(2, range->from).bind(3, range->to);
    return collect(*s, read_execution_log);
}

}  // namespace

DbResult<std::vector<SyncExecutionLog>> BaiduSyncDb::list_execution_logs(const std::string& task_id,
                                                                         std::optional<std::int32_t> limit) {
    // execution_logs_of works on the bare connection and takes no lock, so its callers must hold
    // it.
    std::lock_guard lock(mutex_);
    return execution_logs_of(db_, task_id, std::nullopt, limit);
}

DbResult<std::vector<SyncExecutionLog>> BaiduSyncDb::list_execution_logs_in_range(const std::string& task_id,
                                                                                  std::int64_t start_time,
                                                                                  std::int64_t end_time,
                                                                                  std::optional<std::int32_t> limit) {
    std::lock_guard lock(mutex_);
    return execution_logs_of(db_, task_id, StartedBetween{start_time, end_time}, limit);
}

DbResult<void> BaiduSyncDb::insert_file_records(std::span<const SyncFileRecord> records) {
    // Nothing to store: returns before the lock is taken or a transaction begins.
    if (records.empty()) return {};
    std::size_t next = 0;
    // Presents the span as a source that hands out one copy per call and then nullopt. `next` and
    // the span are captured by reference, which holds because the source is used only until this
    // call returns. The lock is left to insert_file_records_from.
    return insert_file_records_from([&]() -> std::expected<std::optional<SyncFileRecord>, std::string> {
        if (next == records.size()) return std::nullopt;
        return records[next++];
    });
}

// Pulls records until the source answers nullopt; an error from the source ends the insert as
// well. The source runs with the lock held and the transaction open, so a slow one keeps the
// store's other callers waiting.
DbResult<void> BaiduSyncDb::insert_file_records_from(const FileRecordSource& next) {
    std::lock_guard lock(mutex_);
    // The statement is kept in the object, so later calls skip the prepare. If preparing fails,
    // the member stays empty and the next call tries again.
    if (!insert_file_record_) {
        auto s = prepare(db_, fmt::format("INSERT INTO baidu_sync_file_records ({}) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                                          "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
                                          kFileRecordColumns));
        if (!s) return std::unexpected(s.error());
        insert_file_record_ = std::move(*s);
    }
    auto& insert = *insert_file_record_;
    // One transaction for speed; a failing record still keeps the ones before it.
    auto transaction = db::Transaction::begin(db_);
    if (!transaction) return failure(transaction.error());
    while (true) {
        // The outer layer of the result is the source's failure, the inner one its end. With
        // records A, B and C where B fails, A stays stored, B's error is returned and C is not
        // asked for.
        auto record = next();
        if (!record) {
            (void)transaction->commit();  // keeps the records before it; the failure returned is the record's
            return std::unexpected(record.error());
        }
        if (!*record) break;
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // must come before the bind.
        insert.reset();
        bind_file_record(insert, **record);
        if (auto inserted = run(insert); !inserted) {
            // Ends the failed statement before the commit, and leaves the kept one ready for the
            // next call.
            insert.reset();
            (void)transaction->commit();  // fails harmlessly when SQLite rolled back by itself
            return std::unexpected(inserted.error());
        }
    }
    // The statement outlives this call, so it is reset here and not left with its last execution
    // open. A source that ends at once reaches this point too and commits nothing.
    insert.reset();
    if (auto committed = transaction->commit(); !committed) return failure(committed.error());
    return {};
}

namespace {

// The file records `where` (over ?1, bound to `value`) picks, in the order stored.
DbResult<std::vector<SyncFileRecord>> file_records_where(db::Connection& db, std::string_view where,
                                                         const std::string& value) {
    // The `where` text goes into the SQL as it is, so it must be a literal from this code; outside
    // values belong in `value`, which is bound.
    auto s = prepare(db, fmt::format("SELECT id, {} FROM baidu_sync_file_records WHERE {} ORDER BY id ASC",
                                     kFileRecordColumns, where));
    if (!s) return std::unexpected(s.error());
    s->bind(1, value);
    return collect(*s, read_file_record);
}

}  // namespace

DbResult<std::vector<SyncFileRecord>> BaiduSyncDb::list_file_records(const std::string& execution_id) {
    std::lock_guard lock(mutex_);
    return file_records_where(db_, "execution_id = ?1", execution_id);
}

// Looks across all runs of the task. The records found are the ones settle_records can still
// change, as it asks for the same status.
DbResult<std::vector<SyncFileRecord>> BaiduSyncDb::list_unconfirmed_records(const std::string& task_id) {
    std::lock_guard lock(mutex_);
    return file_records_where(db_, "task_id = ?1 AND status = 'unconfirmed'", task_id);
}

// Gives unconfirmed records their final status and, with move_counts, carries them from the run's
// unconfirmed count to the matching one. A failure returns without committing, unlike
// insert_file_records_from, which commits what it has so far.
DbResult<void> BaiduSyncDb::settle_records(std::span<const RecordSettlement> settlements, bool move_counts) {
    if (settlements.empty()) return {};
    std::lock_guard lock(mutex_);
    auto transaction = db::Transaction::begin(db_);
    if (!transaction) return failure(transaction.error());
    for (const auto& settled : settlements) {
        // The status condition makes a settlement count once: repeating it finds no unconfirmed
        // row, changes 0 rows and moves no counts. One settlement can also match several rows,
        // which is why the row count is used below and not 1.
        auto changed = write(db_,
                             "UPDATE baidu_sync_file_records SET status = ?4, error_message = ?5 WHERE execution_id = ?1 "
                             "AND target_path = ?2 AND operation_type = ?3 AND status = 'unconfirmed'",
                             [&](db::Statement& s) {
                                 s.bind(1, settled.execution_id).bind(2, settled.target_path);
                                 s.bind(3, settled.operation_type).bind(4, settled.status).bind(5, settled.error_message);
                             });
        if (!changed) return std::unexpected(changed.error());
        if (!move_counts || *changed == 0) continue;
        // Picks the column that gains the records. A "success" counts as new only for the
        // operation "transfer" and as renamed for any other operation; a status other than
        // "deleted" or "success" counts as failed. The result is one of four literals, so it can
        // be formatted into the SQL as a column name.
        const auto* counted = settled.status == "deleted" ? "files_deleted"
                              : settled.status == "success" && settled.operation_type == "transfer" ? "files_new"
                              : settled.status == "success" ? "files_renamed"
                                                            : "files_failed";
        // With 3 rows changed to "success" for "transfer", a run at 5 unconfirmed and 10 new goes
        // to 2 and 13. MAX keeps the first count from going below zero: from 2 unconfirmed it
        // would stop at 0, while the other count still gains 3.
        auto moved = write(db_,
                           fmt::format("UPDATE baidu_sync_execution_logs SET files_unconfirmed = MAX(0, "
                                       "files_unconfirmed - ?2), {0} = {0} + ?2 WHERE id = ?1",
                                       counted),
                           [&](db::Statement& s) { s.bind(1, settled.execution_id).bind(2, *changed); });
        if (!moved) return std::unexpected(moved.error());
    }
    if (auto committed = transaction->commit(); !committed) return failure(committed.error());
    return {};
}

namespace {

// The filters of a FileRecordQuery as one WHERE clause over bound values:
// ?1 run, ?2 path text, ?3 statuses and ?4 operations as JSON arrays, ?5 folders, ?6/?7 time range.
constexpr std::string_view kFileRecordFilter =
    "WHERE execution_id = ?1 "
    "AND (?2 = '' OR instr(lower(coalesce(nullif(netdisk_path, ''), filename)), lower(?2)) > 0) "
    "AND (?3 IS NULL OR status IN (SELECT value FROM json_each(?3))) "
    "AND (?4 IS NULL OR operation_type IN (SELECT value FROM json_each(?4))) "
    "AND (?5 IS NULL OR coalesce(is_directory, 0) = ?5) "
    "AND (?6 IS NULL OR coalesce(operation_time, 0) BETWEEN ?6 AND ?7)";

std::optional<std::string> json_list(const std::vector<std::string>& values) {
    // An empty list means no filter. It becomes NULL, which the WHERE clause lets through, whereas
    // an empty JSON array would match no record.
    if (values.empty()) return std::nullopt;
    return nlohmann::json(values).dump();
}

void bind_file_record_filter(db::Statement& s, const FileRecordQuery& q) {
    // The time filter needs both ends; with only one given it is off. The clause tests just ?6 for
    // NULL, so binding ?6 without ?7 would compare against NULL and pick nothing.
    const bool ranged = q.start_time && q.end_time;
    // An empty path text turns its filter off. Otherwise it is searched for with instr, so % and _
    // are ordinary characters, and SQLite's lower folds only ASCII letters by default. The text is
    // sought in netdisk_path, or in filename when that is NULL or empty.
    s.bind(1, q.execution_id).bind(2, q.path_text).bind(3, json_list(q.statuses)).bind(4, json_list(q.operation_types));
    s.bind(5, q.directories).bind(6, ranged ? q.start_time : std::nullopt).bind(7, ranged ? q.end_time : std::nullopt);
}

}  // namespace

// Counts and then reads one page under the same hold, with the same filter and the same binder, so
// the total describes the very set the page is cut from.
DbResult<FileRecordPage> BaiduSyncDb::list_file_records_page(const FileRecordQuery& query) {
    std::lock_guard lock(mutex_);
    auto count = prepare(db_, fmt::format("SELECT COUNT(*) FROM baidu_sync_file_records {}", kFileRecordFilter));
    if (!count) return std::unexpected(count.error());
    bind_file_record_filter(*count, query);
    auto total = collect(*count, [](db::StrictRow& row) { return row.int64(); });
    if (!total) return std::unexpected(total.error());
    // The id settles ties: without it, records with equal operation_time could change places
    // between two queries and appear on two pages or on none. Both orders are literals, chosen by
    // a flag.
    auto page = prepare(db_, fmt::format("SELECT id, {} FROM baidu_sync_file_records {} ORDER BY {} LIMIT ?8 OFFSET ?9",
                                         kFileRecordColumns, kFileRecordFilter,
                                         query.newest_first ? "operation_time DESC, id DESC" : "id ASC"));
    if (!page) return std::unexpected(page.error());
    bind_file_record_filter(*page, query);
    // SQLite would read a negative limit as no limit, so it is raised to 0, which gives an empty
    // page beside the full total.
    page->bind(8, std::max<std::int64_t>(0, query.limit)).bind(9, std::max<std::int64_t>(0, query.offset));
    auto records = collect(*page, read_file_record);
    if (!records) return std::unexpected(records.error());
    return FileRecordPage{.records = std::move(*records), .total = total->empty() ? 0 : total->front()};
}

DbResult<BaiduAccountRow> BaiduSyncDb::get_account(std::int64_t uk) {
    std::lock_guard lock(mutex_);
    auto s = prepare(db_, "SELECT uk, username, photo, bduss, stoken, last_login_at, created_at, updated_at "
                          "FROM baidu_accounts WHERE uk = ?1");
    if (!s) return std::unexpected(s.error());
    s->bind(1, uk);
    auto rows = collect(*s, [](db::StrictRow& row) {
        return BaiduAccountRow{row.int64(), row.text(),  row.optional_text(), row.text(),
                               row.text(),  row.int64(), row.int64(),         row.int64()};
    });
    if (!rows) return std::unexpected(rows.error());
    // Here a missing account is an error, while account_uk_by_bduss reports one as an empty
    // success.
    if (rows->empty()) return std::unexpected(fmt::format("未找到账户: uk={}", uk));
    return std::move(rows->front());
}

// Only a stored 1 answers true. An unknown account, a failed query and any other value all answer
// false, so the caller cannot tell them apart.
bool BaiduSyncDb::is_account_active(std::int64_t uk) {
    std::lock_guard lock(mutex_);
    auto s = prepare(db_, "SELECT is_active FROM baidu_accounts WHERE uk = ?1");
    if (!s) return false;
    s->bind(1, uk);
    auto values = collect(*s, [](db::StrictRow& row) { return row.int32(); });
    return values && !values->empty() && values->front() == 1;
}

DbResult<std::optional<std::int64_t>> BaiduSyncDb::account_uk_by_bduss(const std::string& bduss) {
    std::lock_guard lock(mutex_);
    auto s = prepare(db_, "SELECT uk FROM baidu_accounts WHERE bduss = ?1 LIMIT 1");
    if (!s) return std::unexpected(s.error());
    s->bind(1, bduss);
    auto values = collect(*s, [](db::StrictRow& row) { return row.int64(); });
    if (!values) return std::unexpected(values.error());
    // Success with an empty optional: no match is kept apart from a query that failed.
    if (values->empty()) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(values->front());
}

// Keeps one row per account, surl and pwd; saving again overwrites the key and both times. SQLite
// accepts the ON CONFLICT clause only while a unique index or primary key covers exactly those
// three columns.
DbResult<void> BaiduSyncDb::save_share_sekey(std::int64_t account_uk, const std::string& surl, const std::string& pwd,
                                             const std::string& sekey, std::int64_t expires_at) {
    std::lock_guard lock(mutex_);
    return done(write(db_,
                      "INSERT INTO baidu_share_sekeys (account_uk, surl, pwd, sekey, expires_at, updated_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(account_uk, surl, pwd) DO UPDATE SET "
                      "sekey = excluded.sekey, expires_at = excluded.expires_at, updated_at = excluded.updated_at",
                      [&](db::Statement& s) {
                          s.bind(1, account_uk).bind(2, surl).bind(3, pwd).bind(4, sekey).bind(5, expires_at);
                          s.bind(6, clock_->unix_seconds());
                      }));
}

// Does not compare expires_at with the clock: a key past its time is returned like any other,
// together with that time, so the decision is the caller's.
DbResult<std::optional<ShareKey>> BaiduSyncDb::get_share_sekey(std::int64_t account_uk, const std::string& surl,
                                                               const std::string& pwd) {
    std::lock_guard lock(mutex_);
    auto s = prepare(db_, "SELECT sekey, expires_at FROM baidu_share_sekeys WHERE account_uk = ?1 AND surl = ?2 AND pwd = ?3");
    if (!s) return std::unexpected(s.error());
    s->bind(1, account_uk).bind(2, surl).bind(3, pwd);
    auto keys = collect(*s, [](db::StrictRow& row) { return ShareKey{row.text(), row.int64()}; });
    if (!keys) return std::unexpected(keys.error());
    if (keys->empty()) return std::optional<ShareKey>();
    return std::optional<ShareKey>(std::move(keys->front()));
}

}  // namespace vextral::baidu_sync
