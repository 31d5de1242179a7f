#pragma once
// The sync store: one connection to the application database behind one
// lock, shared by the sync commands, the scheduler and every run. Each
// operation holds the lock for its own statements only; no transaction spans
// two operations, so readers may see a run between its steps.
//
// Tables: baidu_sync_tasks, baidu_sync_execution_logs, baidu_sync_file_records,
// baidu_share_sekeys; it reads baidu_accounts and, to delete a task, the
// task's "sync" lines of baidu_task_logs. Rows are read strictly (db::StrictRow):
// a value of the wrong storage class fails the operation, and a list is never
// returned in part. Errors are the database layer's message; an id that no
// row has is no error for writes (nothing changes). Times are Unix seconds
// from the injected clock.
//
// Who writes what of a task:
//   commands   create, update (never status or enabled), duplicate, delete,
//              enable, order;
//   scheduler  mark_task_started, update_task_status, stop_task,
//              reset_running_tasks at start;
//   executor   increment_task_stats, update_last_execution, never status or
//              next_run_at; the run history and share keys.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "baidu_sync/dashboard_stats.h"
#include "baidu_sync/run_records.h"
#include "baidu_sync/sync_task.h"
#include "db/sqlite.h"
#include "runtime/clock.h"

namespace vextral::baidu_sync {

template <typename T>
using DbResult = std::expected<T, std::string>;

struct ShareKey {
    std::string sekey;
    std::int64_t expires_at = 0;
};

// What start-up repaired of a run that the previous process left behind.
struct StartupRepair {
    int tasks_reset = 0;  // "running" tasks set back to "idle"
    int runs_closed = 0;  // "running" execution-log rows closed as "failed"
};

// Which of a run's file records one read takes: the filters of the run's
// detail, applied in the query, and a page of what passes them.
struct FileRecordQuery {
    std::string execution_id;
    std::string path_text;                     // part of the drive path (or file name), any ASCII case; empty: all
    std::vector<std::string> statuses;         // empty: every status
    std::vector<std::string> operation_types;  // empty: every operation
    std::optional<bool> directories;           // only folders (true) or only files (false); none: both
    std::optional<std::int64_t> start_time;    // operation_time in [start_time, end_time], both given
    std::optional<std::int64_t> end_time;
    bool newest_first = false;                 // by operation time; else in the order stored
    std::int64_t offset = 0;
    std::int64_t limit = 100;
};

// One unconfirmed file record of a run settled: found by its run, drive path
// and operation, it takes `status` (and `error_message`).
struct RecordSettlement {
    std::string execution_id;
    std::string target_path;
    std::string operation_type;  // "delete", "transfer" or "rename"
    std::string status;          // "deleted", "success", "failed", or "unconfirmed" with its reason
    std::optional<std::string> error_message;
};

struct FileRecordPage {
    std::vector<SyncFileRecord> records;
    std::int64_t total = 0;  // the records that pass the filters, on every page
};

class BaiduSyncDb {
public:
    static constexpr std::string_view kAbandonedRunMessage = "程序退出时任务仍在运行";

    // Opens vextral.db in `data_dir`; the schema must be in place already.
    [[nodiscard]] static DbResult<std::shared_ptr<BaiduSyncDb>> open(const std::filesystem::path& data_dir,
                                                       std::shared_ptr<runtime::Clock> clock = runtime::system_clock());
    BaiduSyncDb(db::Connection connection, std::shared_ptr<runtime::Clock> clock);
    BaiduSyncDb(const BaiduSyncDb&) = delete;
    BaiduSyncDb& operator=(const BaiduSyncDb&) = delete;

    // -- tasks --
    [[nodiscard]] DbResult<std::optional<BaiduSyncTask>> get_task(const std::string& id);
    // By sort_order ascending; only `sync_type`'s tasks when one is given.
    [[nodiscard]] DbResult<std::vector<BaiduSyncTask>> list_tasks(const std::optional<std::string>& sync_type);
    // A disabled, idle task placed after every other, with its next run time;
    // answers the new id.
    [[nodiscard]] DbResult<std::string> create_task(const CreateBaiduSyncTaskInput& input);
    // Writes the editable fields and a fresh next run time. Status, enabled,
    // the counters, the run sizes, sort order and creation time stay.
    [[nodiscard]] DbResult<void> update_task(const BaiduSyncTask& task);
    // A disabled, idle copy named "{name} - 副本", placed last; "任务不存在: {id}".
    [[nodiscard]] DbResult<std::string> duplicate_task(const std::string& id);
    // The task with its file records, execution logs and live log lines, in one transaction.
    [[nodiscard]] DbResult<void> delete_task(const std::string& id);
    [[nodiscard]] DbResult<void> enable_task(const std::string& id);  // enabled 1, "idle"
    [[nodiscard]] DbResult<void> stop_task(const std::string& id);    // enabled 0, "stopped"
    [[nodiscard]] DbResult<void> update_task_status(const std::string& id, const std::string& status,
                                      std::optional<std::int64_t> next_run_at);
    // Marks a due task as started, but only while it is still enabled and idle;
    // false when it no longer is (nothing written).
    [[nodiscard]] DbResult<bool> mark_task_started(const std::string& id, std::int64_t started_at,
                                     std::optional<std::int64_t> next_run_at, const std::string& status);
    // The same for the due tasks of one look ("running", no next run time),
    // committed together: per task whether it was taken, or its error.
    [[nodiscard]] std::vector<DbResult<bool>> mark_tasks_started(const std::vector<std::string>& ids, std::int64_t started_at);
    // Gives each id its 0-based position as sort_order, all or none.
    [[nodiscard]] DbResult<void> update_task_order(const std::vector<std::string>& ids);
    // Enabled, idle tasks with a next run time not after `now` whose account is
    // active, earliest first.
    [[nodiscard]] DbResult<std::vector<BaiduSyncTask>> get_due_tasks(std::int64_t now);
    [[nodiscard]] DbResult<void> increment_task_stats(const std::string& id, std::int64_t files_synced);
    // The key of the source and target that the task's last run read whole
    // (none before such a run), and storing it.
    [[nodiscard]] DbResult<std::optional<std::string>> last_source_key(const std::string& id);
    [[nodiscard]] DbResult<void> set_last_source_key(const std::string& id, const std::string& key);
    [[nodiscard]] DbResult<void> update_last_execution(const std::string& id, const std::string& status,
                                         const std::optional<std::string>& error_message);
    // At start, in one transaction: "running" tasks become "idle" (those left
    // without a next run time get one), and "running" execution-log rows close
    // "failed" with kAbandonedRunMessage, as does their task's last execution.
    [[nodiscard]] DbResult<StartupRepair> reset_running_tasks();

    // -- run history --
    [[nodiscard]] DbResult<void> insert_execution_log(const SyncExecutionLog& log);
    // Rewrites every column from finished_at on.
    [[nodiscard]] DbResult<void> update_execution_log(const SyncExecutionLog& log);
    // Newest first; 50 rows when no limit, all when negative.
    [[nodiscard]] DbResult<std::vector<SyncExecutionLog>> list_execution_logs(const std::string& task_id,
                                                                std::optional<std::int32_t> limit);
    // Runs that started in [start_time, end_time], newest first.
    [[nodiscard]] DbResult<std::vector<SyncExecutionLog>> list_execution_logs_in_range(const std::string& task_id,
                                                                         std::int64_t start_time,
                                                                         std::int64_t end_time,
                                                                         std::optional<std::int32_t> limit);
    // In one transaction; at the first record that fails, the ones before it
    // are committed and that record's error is returned.
    [[nodiscard]] DbResult<void> insert_file_records(std::span<const SyncFileRecord> records);
    // The same for records read one after another (a run's spool): `next`
    // answers the next record, none at the end, or why it cannot read on. All
    // go in one transaction; on a failure, of the store or of `next`, the ones
    // before it are committed and the error returned.
    using FileRecordSource = std::function<std::expected<std::optional<SyncFileRecord>, std::string>()>;
    [[nodiscard]] DbResult<void> insert_file_records_from(const FileRecordSource& next);
    // In the order they were stored, all of them.
    [[nodiscard]] DbResult<std::vector<SyncFileRecord>> list_file_records(const std::string& execution_id);
    // The records of `task_id`'s runs still "unconfirmed", in the order stored.
    [[nodiscard]] DbResult<std::vector<SyncFileRecord>> list_unconfirmed_records(const std::string& task_id);
    // In one transaction, each settlement's record leaves "unconfirmed". With
    // `move_counts` its run's row counts move with it (files_unconfirmed down;
    // files_deleted, files_new, files_renamed or files_failed up): a later run
    // settling an earlier one's. A run settling its own records leaves its row
    // to its end.
    [[nodiscard]] DbResult<void> settle_records(std::span<const RecordSettlement> settlements, bool move_counts);
    // One page of a run's records that pass the query's filters, and how many pass.
    [[nodiscard]] DbResult<FileRecordPage> list_file_records_page(const FileRecordQuery& query);
    // "未找到账户: uk={}" when no row has the uk; an inactive account is returned too.
    [[nodiscard]] DbResult<BaiduAccountRow> get_account(std::int64_t uk);
    // True only when the account's is_active is 1; every error counts as false.
    bool is_account_active(std::int64_t uk);
    // The uk of the stored account whose BDUSS cookie is `bduss`, if any.
    [[nodiscard]] DbResult<std::optional<std::int64_t>> account_uk_by_bduss(const std::string& bduss);

    // -- dashboard --
    // `granularity` "hour" groups by local hour, anything else by local day.
    [[nodiscard]] DbResult<BaiduSyncDashboardStats> get_dashboard_stats(std::int64_t start, std::int64_t end,
                                                          const std::string& granularity);

    // -- share keys --
    // Inserts, or replaces the key and expiry of the (account, surl, pwd) row.
    [[nodiscard]] DbResult<void> save_share_sekey(std::int64_t account_uk, const std::string& surl, const std::string& pwd,
                                    const std::string& sekey, std::int64_t expires_at);
    // The stored key whatever its expiry; none when there is no row.
    [[nodiscard]] DbResult<std::optional<ShareKey>> get_share_sekey(std::int64_t account_uk, const std::string& surl,
                                                      const std::string& pwd);

    const std::shared_ptr<runtime::Clock>& clock() const { return clock_; }

private:
    std::mutex mutex_;
    db::Connection db_;
    std::shared_ptr<runtime::Clock> clock_;
    std::optional<db::Statement> insert_file_record_;  // prepared on first use, kept
};

}  // namespace vextral::baidu_sync
