// The task operations of the sync store.
#include <set>

#include <fmt/format.h>

#include "baidu_sync/next_run.h"
#include "baidu_sync/sync_db_rows.h"
#include "db/open_store.h"
#include "db/transaction.h"
#include "platform/logging.h"
#include "platform/secure_random.h"

namespace vextral::baidu_sync {
using namespace store;
namespace {

constexpr std::string_view kTarget = "vextral::baidu_sync::db";

// Keeps three outcomes apart: an error, a success without a task and a success with one. It
// collects every row before taking the first, so it suits queries by id. The statement must select
// kTaskColumns in order.
[[nodiscard]] DbResult<std::optional<BaiduSyncTask>> first_task(db::Statement& statement) {
    auto tasks = collect(statement, read_task);
    if (!tasks) return std::unexpected(tasks.error());
    if (tasks->empty()) return std::optional<BaiduSyncTask>();
    return std::optional<BaiduSyncTask>(std::move(tasks->front()));
}

// An empty table gives 0, so the first task inserted gets place 1.
[[nodiscard]] DbResult<std::int32_t> largest_sort_order(db::Connection& connection) {
    return single(connection, "SELECT COALESCE(MAX(sort_order), 0) FROM baidu_sync_tasks",
                  [](db::StrictRow& row) { return row.int32(); });
}

// The insert both create and duplicate use: every column but the last
// execution's two, which start NULL.
constexpr std::string_view kInsertTask =
    "INSERT INTO baidu_sync_tasks (id, name, sync_type, enabled, status, source_config, source_selected_dirs, "
    "target_path, account_uk, schedule_type, interval_seconds, cron_expression, sync_rules, full_sync, page_size, "
    "transfer_batch_size, max_concurrent_dirs, created_after_days, last_run_at, next_run_at, total_runs, "
    "total_files_synced, sort_order, created_at, updated_at) VALUES (?1, ?2, ?3, 0, 'idle', ?4, ?5, ?6, ?7, ?8, ?9, "
    "?10, ?11, ?12, ?13, ?14, ?15, ?16, NULL, ?17, 0, 0, ?18, ?19, ?19)";

// A new task row from `task` (its id, schedule and copied fields), placed last.
[[nodiscard]] DbResult<void> insert_task(db::Connection& connection, const BaiduSyncTask& task) {
    // The maximum is read here and used in the insert below, so the caller must hold the lock
    // across the whole call.
    auto largest = largest_sort_order(connection);
    if (!largest) return std::unexpected(largest.error());
    // The SQL itself sets enabled to 0, the status to idle, both totals to 0 and last_run_at to
    // NULL, whatever `task` holds in those fields. A task from create or duplicate therefore does
    // not run until it is enabled.
    auto inserted = write(connection, kInsertTask, [&](db::Statement& s) {
        s.bind(1, task.id).bind(2, task.name).bind(3, task.sync_type).bind(4, task.source_config);
        s.bind(5, task.source_selected_dirs).bind(6, task.target_path).bind(7, task.account_uk);
        s.bind(8, task.schedule_type).bind(9, task.interval_seconds).bind(10, task.cron_expression);
        s.bind(11, task.sync_rules).bind(12, task.full_sync).bind(13, task.page_size).bind(14, task.transfer_batch_size);
        // Widened to 64 bits before the addition, so the largest 32-bit order does not overflow.
        // With orders 1, 2 and 7 present, the new task gets 8. ?19 fills both created_at and
        // updated_at.
        s.bind(15, task.max_concurrent_dirs).bind(16, task.created_after_days).bind(17, task.next_run_at);
        s.bind(18, static_cast<std::int64_t>(*largest) + 1).bind(19, task.created_at);
    });
    if (!inserted) return std::unexpected(inserted.error());
    return {};
}

// The copy's name, "{name} - 副本", numbered from 2 while another task has it,
// so that copying one task twice gives two names a user can tell apart.
[[nodiscard]] DbResult<std::string> copy_name(db::Connection& connection, const std::string& name) {
    // The choice holds only while no other task is added or renamed, so the caller keeps the lock
    // until the copy is inserted.
    auto s = prepare(connection, "SELECT name FROM baidu_sync_tasks");
    if (!s) return std::unexpected(s.error());
    auto names = collect(*s, [](db::StrictRow& row) { return row.text(); });
    if (!names) return std::unexpected(names.error());
    const std::set<std::string> taken(names->begin(), names->end());
    auto base = fmt::format("{} - 副本", name);
    if (!taken.contains(base)) return base;
    // Takes the lowest free number, so one freed by a deleted copy is used again. The set is
    // finite, so the loop ends. Copying "A" three times gives "A - 副本", "A - 副本 2" and "A - 副本 3";
    // copying the first copy starts a new base, "A - 副本 - 副本".
    for (std::size_t n = 2;; ++n) {
        if (auto numbered = fmt::format("{} {}", base, n); !taken.contains(numbered)) return numbered;
    }
}

// The start mark: only a task that is still enabled and idle is taken.
[[nodiscard]] DbResult<bool> mark_started(db::Connection& connection, const std::string& id, std::int64_t started_at,
                            std::optional<std::int64_t> next_run_at, const std::string& status, std::int64_t now) {
    // The check and the change are one statement, so a task cannot be stopped or taken between
    // them. This works as a claim only if `status` is something other than 'idle'; otherwise a
    // second call would succeed as well.
    auto changed = write(connection,
                         "UPDATE baidu_sync_tasks SET last_run_at = ?2, next_run_at = ?3, status = ?4, updated_at = ?5 "
                         "WHERE id = ?1 AND enabled = 1 AND status = 'idle'",
                         [&](db::Statement& s) {
                             s.bind(1, id).bind(2, started_at).bind(3, next_run_at).bind(4, status).bind(5, now);
                         });
    if (!changed) return std::unexpected(changed.error());
    // False is not an error: the task is missing, disabled or no longer idle.
    return *changed > 0;
}

}  // namespace

namespace store {

// The read calls take 9, 11 and 7 values, the 27 of kTaskColumns in that order. A new column has
// to be added in both places at the same position.
BaiduSyncTask read_task(db::StrictRow& row) {
    BaiduSyncTask t;
    row.read(t.id, t.name, t.sync_type, t.enabled, t.status, t.source_config, t.source_selected_dirs, t.target_path,
             t.account_uk);
    row.read(t.schedule_type, t.interval_seconds, t.cron_expression, t.sync_rules, t.full_sync, t.page_size,
             t.transfer_batch_size, t.max_concurrent_dirs, t.created_after_days, t.last_run_at, t.next_run_at);
    row.read(t.total_runs, t.total_files_synced, t.last_execution_status, t.last_error_message, t.sort_order,
             t.created_at, t.updated_at);
    return t;
}

}  // namespace store

DbResult<std::shared_ptr<BaiduSyncDb>> BaiduSyncDb::open(const std::filesystem::path& data_dir,
                                                         std::shared_ptr<runtime::Clock> clock) {
    return db::open_store<BaiduSyncDb>(data_dir, std::move(clock));
}

BaiduSyncDb::BaiduSyncDb(db::Connection connection, std::shared_ptr<runtime::Clock> clock)
    : db_(std::move(connection)), clock_(std::move(clock)) {}

DbResult<std::optional<BaiduSyncTask>> BaiduSyncDb::get_task(const std::string& id) {
    std::lock_guard lock(mutex_);
    // Only the fixed column list is formatted in; the id is bound.
    auto s = prepare(db_, fmt::format("SELECT {} FROM baidu_sync_tasks WHERE id = ?1", kTaskColumns));
    if (!s) return std::unexpected(s.error());
    s->bind(1, id);
    return first_task(*s);
}

DbResult<std::vector<BaiduSyncTask>> BaiduSyncDb::list_tasks(const std::optional<std::string>& sync_type) {
    std::lock_guard lock(mutex_);
    // The filter text ends in a space to separate it from ORDER BY, and the parameter exists only
    // when a type is given, which is why the bind below has the same condition.
    auto s = prepare(db_, fmt::format("SELECT {} FROM baidu_sync_tasks {}ORDER BY sort_order ASC", kTaskColumns,
                                      sync_type ? "WHERE sync_type = ?1 " : ""));
    if (!s) return std::unexpected(s.error());
    if (sync_type) s->bind(1, *sync_type);
    return collect(*s, read_task);
}

DbResult<std::string> BaiduSyncDb::create_task(const CreateBaiduSyncTaskInput& input) {
    auto now = clock_->unix_seconds();
    // Fields not named here, page_size among them, keep the defaults of BaiduSyncTask, and
    // insert_task writes those. The time is read once, so creation and the first next_run_at start
    // from the same second.
    BaiduSyncTask task{
        .id = platform::random_uuid_v4(),
        .name = input.name,
        .sync_type = input.sync_type,
        .source_config = input.source_config,
        .source_selected_dirs = selected_dirs_text(input.source_selected_dirs),
        .target_path = input.target_path,
        .account_uk = input.account_uk,
        .schedule_type = input.schedule_type,
        .interval_seconds = input.interval_seconds,
        .cron_expression = input.cron_expression,
        .sync_rules = input.sync_rules,
        .full_sync = input.full_sync.value_or(false),
        .created_after_days = input.created_after_days,
        .next_run_at = compute_next_run_at(input.schedule_type, input.interval_seconds, input.cron_expression, now),
        .created_at = now,
    };
    {
        // The largest sort_order and the insert under one hold, so two creates never share a place.
        std::lock_guard lock(mutex_);
        // insert_task picks the place and leaves the task disabled. The error return skips the log
        // line below, which speaks of success.
        if (auto inserted = insert_task(db_, task); !inserted) return std::unexpected(inserted.error());
    }
    logging::info(kTarget, "创建同步任务成功: id={}, name={}", task.id, task.name);
    return task.id;
}

DbResult<void> BaiduSyncDb::update_task(const BaiduSyncTask& task) {
    auto now = clock_->unix_seconds();
    // Counted from now on every save, so even a change of name alone replaces the stored next run
    // time. It depends only on the input and the clock, so it is done before the lock is taken.
    auto next = compute_next_run_at(task.schedule_type, task.interval_seconds, task.cron_expression, now);
    std::lock_guard lock(mutex_);
    // Status and enabled belong to the scheduler and the run-control commands:
    // a form saved after a run ended must not write back the "running" it loaded.
    return done(write(db_,
                      "UPDATE baidu_sync_tasks SET name = ?2, sync_type = ?3, source_config = ?4, "
                      "source_selected_dirs = ?5, target_path = ?6, account_uk = ?7, schedule_type = ?8, "
                      "interval_seconds = ?9, cron_expression = ?10, sync_rules = ?11, full_sync = ?12, "
                      "created_after_days = ?13, next_run_at = ?14, updated_at = ?15 WHERE id = ?1",
                      [&](db::Statement& s) {
                          // Enabled, status, page_size, transfer_batch_size, max_concurrent_dirs
                          // and the run totals are not in the statement, so changes to them in
                          // `task` are not saved. An unknown id changes no row and is still a
                          // success.
                          s.bind(1, task.id).bind(2, task.name).bind(3, task.sync_type).bind(4, task.source_config);
                          s.bind(5, task.source_selected_dirs).bind(6, task.target_path).bind(7, task.account_uk);
                          s.bind(8, task.schedule_type).bind(9, task.interval_seconds).bind(10, task.cron_expression);
                          s.bind(11, task.sync_rules).bind(12, task.full_sync).bind(13, task.created_after_days);
                          s.bind(14, next).bind(15, now);
                      }));
}

DbResult<std::string> BaiduSyncDb::duplicate_task(const std::string& id) {
    // Declared outside the block because the copied task dies with it, while the log line and the
    // return come after the lock is released.
    std::string new_id;
    {
        // One hold covers reading the original, choosing the name and inserting, so two copies
        // made at once cannot settle on the same name or place.
        std::lock_guard lock(mutex_);
        auto s = prepare(db_, fmt::format("SELECT {} FROM baidu_sync_tasks WHERE id = ?1", kTaskColumns));
        if (!s) return std::unexpected(s.error());
        s->bind(1, id);
        auto found = first_task(*s);
        if (!found) return std::unexpected(found.error());
        if (!*found) return std::unexpected(fmt::format("任务不存在: {}", id));
        // A reference into `found`, so the record is edited in place: id, name and times are
        // replaced and the remaining settings carry over.
        auto& copy = **found;
        auto now = clock_->unix_seconds();
        copy.id = platform::random_uuid_v4();
        // copy.name is still the original's name here; it is replaced only once the new one is
        // known.
        auto name = copy_name(db_, copy.name);
        if (!name) return std::unexpected(name.error());
        copy.name = std::move(*name);
        // The original's next run time is not taken over, as it may lie in the past or be empty.
        copy.next_run_at = compute_next_run_at(copy.schedule_type, copy.interval_seconds, copy.cron_expression, now);
        copy.created_at = now;
        // `copy` still carries the original's status, totals and last run, but the insert
        // statement has its own values for those or leaves them out.
        if (auto inserted = insert_task(db_, copy); !inserted) return std::unexpected(inserted.error());
        new_id = copy.id;
    }
    logging::info(kTarget, "复制同步任务成功: 原id={}, 新id={}", id, new_id);
    return new_id;
}

// Removes the task with its file records, runs and logs in one transaction: a failing delete
// returns before the commit. An unknown id is not an error.
DbResult<void> BaiduSyncDb::delete_task(const std::string& id) {
    {
        std::lock_guard lock(mutex_);
        auto transaction = db::Transaction::begin(db_);
        if (!transaction) return failure(transaction.error());
        // Each statement uses ?1 for the task id, so one bind serves all four. The last table is
        // also filtered by task_type, so a row of another type with the same id stays.
        for (std::string_view sql : {"DELETE FROM baidu_sync_tasks WHERE id = ?1",
                                     "DELETE FROM baidu_sync_file_records WHERE task_id = ?1",
                                     "DELETE FROM baidu_sync_execution_logs WHERE task_id = ?1",
                                     "DELETE FROM baidu_task_logs WHERE task_type = 'sync' AND task_id = ?1"}) {
            auto deleted = write(db_, sql, [&](db::Statement& s) { s.bind(1, id); });
            if (!deleted) return std::unexpected(deleted.error());
        }
        if (auto committed = transaction->commit(); !committed) return failure(committed.error());
    }
    logging::info(kTarget, "删除同步任务: id={}", id);
    return {};
}

DbResult<void> BaiduSyncDb::enable_task(const std::string& id) {
    {
        std::lock_guard lock(mutex_);
        // Sets the status to idle whatever it was, because both get_due_tasks and mark_started
        // require idle. The next run time is untouched: one already past makes the task due at
        // once, and a NULL one keeps it from being due.
        auto changed = write(db_, "UPDATE baidu_sync_tasks SET enabled = 1, status = 'idle', updated_at = ?2 WHERE id = ?1",
                             [&](db::Statement& s) { s.bind(1, id).bind(2, clock_->unix_seconds()); });
        if (!changed) return std::unexpected(changed.error());
    }
    logging::info(kTarget, "启用同步任务: id={}", id);
    return {};
}

DbResult<void> BaiduSyncDb::stop_task(const std::string& id) {
    {
        std::lock_guard lock(mutex_);
        // Either value alone would keep the task from being due or started; enable_task turns both
        // back.
        auto changed =
            write(db_, "UPDATE baidu_sync_tasks SET status = 'stopped', enabled = 0, updated_at = ?2 WHERE id = ?1",
                  [&](db::Statement& s) { s.bind(1, id).bind(2, clock_->unix_seconds()); });
        if (!changed) return std::unexpected(changed.error());
    }
    logging::info(kTarget, "停止同步任务: id={}", id);
    return {};
}

DbResult<void> BaiduSyncDb::update_task_status(const std::string& id, const std::string& status,
                                               std::optional<std::int64_t> next_run_at) {
    std::lock_guard lock(mutex_);
    // Writes without looking at the current status, unlike mark_started. An absent next_run_at is
    // stored as NULL and replaces the old time, and a task without a time is not picked by
    // get_due_tasks.
    return done(write(db_, "UPDATE baidu_sync_tasks SET status = ?2, next_run_at = ?3, updated_at = ?4 WHERE id = ?1",
                      [&](db::Statement& s) {
                          s.bind(1, id).bind(2, status).bind(3, next_run_at).bind(4, clock_->unix_seconds());
                      }));
}

DbResult<bool> BaiduSyncDb::mark_task_started(const std::string& id, std::int64_t started_at,
                                              std::optional<std::int64_t> next_run_at, const std::string& status) {
    std::lock_guard lock(mutex_);
    return mark_started(db_, id, started_at, next_run_at, status, clock_->unix_seconds());
}

// Answers one result per id, at the same index. A task that cannot be marked puts its error or
// false in its own place and the loop goes on. An id listed twice gets false the second time,
// since the first mark made it running.
std::vector<DbResult<bool>> BaiduSyncDb::mark_tasks_started(const std::vector<std::string>& ids,
                                                            std::int64_t started_at) {
    std::vector<DbResult<bool>> marked;
    std::lock_guard lock(mutex_);
    // One commit for the whole look instead of one per task.
    auto transaction = db::Transaction::begin(db_);
    // The caller still gets one entry per id, each with the same error.
    if (!transaction) return std::vector<DbResult<bool>>(ids.size(), failure(transaction.error()));
    auto now = clock_->unix_seconds();
    // The next run time is cleared while the task runs. update_task_status can set it again
    // afterwards, and reset_running_tasks computes it for runs that were cut off.
    for (const auto& id : ids) marked.push_back(mark_started(db_, id, started_at, std::nullopt, "running", now));
    // Without the commit no mark counts, so the results gathered so far, true ones included, are
    // replaced by the error.
    if (auto committed = transaction->commit(); !committed) {
        return std::vector<DbResult<bool>>(ids.size(), failure(committed.error()));
    }
    return marked;
}

// Gives each listed task its index as order: for b, a, c the orders become 0, 1 and 2. Tasks not
// in the list keep theirs, an unknown id changes nothing, and an id listed twice ends with its
// later index.
DbResult<void> BaiduSyncDb::update_task_order(const std::vector<std::string>& ids) {
    {
        std::lock_guard lock(mutex_);
        auto transaction = db::Transaction::begin(db_);
        if (!transaction) return failure(transaction.error());
        auto s = prepare(db_, "UPDATE baidu_sync_tasks SET sort_order = ?2, updated_at = ?3 WHERE id = ?1");
        if (!s) return std::unexpected(s.error());
        auto now = clock_->unix_seconds();
        for (std::size_t position = 0; position < ids.size(); ++position) {
            // One statement serves all ids, and SQLite takes new bindings only after a reset.
            s->reset();
            s->bind(1, ids[position]).bind(2, static_cast<std::int64_t>(static_cast<std::int32_t>(position))).bind(3, now);
            // Returns before the commit, so a half-applied order is not committed.
            if (auto changed = run(*s); !changed) return std::unexpected(changed.error());
        }
        if (auto committed = transaction->commit(); !committed) return failure(committed.error());
    }
    logging::info(kTarget, "更新任务排序: {} 个任务", ids.size());
    return {};
}

DbResult<std::vector<BaiduSyncTask>> BaiduSyncDb::get_due_tasks(std::int64_t now) {
    // Puts "t." before every column, as both joined tables have created_at and updated_at and
    // SQLite rejects such a name as ambiguous. "id, name" becomes "t.id, t.name".
    std::string columns;
    for (std::string_view rest = kTaskColumns; !rest.empty();) {
        // Depends on the exact separator ", " in kTaskColumns. At the last name find gives npos:
        // substr then takes all that is left, and `rest` becomes empty, which ends the loop.
        auto comma = rest.find(", ");
        columns += fmt::format("{}t.{}", columns.empty() ? "" : ", ", rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
    std::lock_guard lock(mutex_);
    // The inner join drops tasks whose account is missing or inactive. A task due exactly at `now`
    // is included, and the longest overdue comes first. This only reads; a task may be stopped
    // before it is started, so mark_started tests enabled and idle again.
    auto s = prepare(db_, fmt::format("SELECT {} FROM baidu_sync_tasks t "
                                      "INNER JOIN baidu_accounts a ON t.account_uk = a.uk AND a.is_active = 1 "
                                      "WHERE t.enabled = 1 AND t.status = 'idle' AND t.next_run_at IS NOT NULL "
                                      "AND t.next_run_at <= ?1 ORDER BY t.next_run_at ASC",
                                      columns));
    if (!s) return std::unexpected(s.error());
    s->bind(1, now);
    return collect(*s, read_task);
}

DbResult<void> BaiduSyncDb::increment_task_stats(const std::string& id, std::int64_t files_synced) {
    std::lock_guard lock(mutex_);
    // Adds inside the SQL, with no earlier read to go stale. A task at 4 runs and 120 files that
    // synced 30 more goes to 5 and 150; a run with 0 files still counts as a run.
    return done(write(db_,
                      "UPDATE baidu_sync_tasks SET total_runs = total_runs + 1, "
                      "total_files_synced = total_files_synced + ?2, updated_at = ?3 WHERE id = ?1",
                      [&](db::Statement& s) { s.bind(1, id).bind(2, files_synced).bind(3, clock_->unix_seconds()); }));
}

DbResult<void> BaiduSyncDb::update_last_execution(const std::string& id, const std::string& status,
                                                  const std::optional<std::string>& error_message) {
    std::lock_guard lock(mutex_);
    // Both values are replaced together, so a run without a message clears the one left by an
    // earlier failure.
    return done(write(db_,
                      "UPDATE baidu_sync_tasks SET last_execution_status = ?2, last_error_message = ?3, "
                      "updated_at = ?4 WHERE id = ?1",
                      [&](db::Statement& s) {
                          s.bind(1, id).bind(2, status).bind(3, error_message).bind(4, clock_->unix_seconds());
                      }));
}

DbResult<std::optional<std::string>> BaiduSyncDb::last_source_key(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto s = prepare(db_, "SELECT last_source_key FROM baidu_sync_tasks WHERE id = ?1");
    if (!s) return std::unexpected(s.error());
    s->bind(1, id);
    // Steps by hand because a NULL value is an ordinary answer here. The column is not in
    // kTaskColumns, so a task from read_task does not carry it.
    auto row = s->step();
    if (!row) return std::unexpected(row.error().text());
    // A missing task and a task without a key both answer empty. The row is tested first, since
    // there is no column to look at without one.
    if (!*row || s->column_is_null(0)) return std::optional<std::string>();
    return std::optional<std::string>(s->column_text(0));
}

DbResult<void> BaiduSyncDb::set_last_source_key(const std::string& id, const std::string& key) {
    std::lock_guard lock(mutex_);
    // Leaves updated_at alone, unlike the other single-task updates here.
    return done(write(db_, "UPDATE baidu_sync_tasks SET last_source_key = ?2 WHERE id = ?1",
                      [&](db::Statement& s) { s.bind(1, id).bind(2, key); }));
}

// Treats every task and run still marked running as abandoned, so it must be called before any run
// starts; a live run would be recorded as failed. The order of the steps matters, because each
// finds its rows by the marks that later steps remove.
DbResult<StartupRepair> BaiduSyncDb::reset_running_tasks() {
    StartupRepair repair;
    {
        std::lock_guard lock(mutex_);
        auto now = clock_->unix_seconds();
        auto transaction = db::Transaction::begin(db_);
        if (!transaction) return failure(transaction.error());

        // A task whose run started without a next run time would otherwise never be due again.
        auto unscheduled = prepare(db_, "SELECT id, schedule_type, interval_seconds, cron_expression "
                                        "FROM baidu_sync_tasks WHERE status = 'running' AND next_run_at IS NULL");
        if (!unscheduled) return std::unexpected(unscheduled.error());
        struct Schedule {
            std::string id, type;
            std::optional<std::int64_t> interval;
            std::optional<std::string> cron;
        };
        // All rows are read into memory first, so the updates below do not change the table while
        // it is being scanned. Running tasks that do have a next run time are not selected and
        // keep it.
        auto schedules = collect(*unscheduled, [](db::StrictRow& row) {
            return Schedule{row.text(), row.text(), row.optional_int64(), row.optional_text()};
        });
        if (!schedules) return std::unexpected(schedules.error());
        for (const auto& task : *schedules) {
            auto next = compute_next_run_at(task.type, task.interval, task.cron, now);
            auto set = write(db_, "UPDATE baidu_sync_tasks SET next_run_at = ?2 WHERE id = ?1",
                             [&](db::Statement& s) { s.bind(1, task.id).bind(2, next); });
            if (!set) return std::unexpected(set.error());
        }
        // Must come after the schedules are filled in, because that query looks for the status
        // cleared here. The empty callable is there because write calls its bind argument even
        // when there is nothing to bind.
        auto reset = write(db_, "UPDATE baidu_sync_tasks SET status = 'idle' WHERE status = 'running'",
                           [](db::Statement&) {});
        if (!reset) return std::unexpected(reset.error());

        auto message = std::string(kAbandonedRunMessage);
        // Finds the tasks through their open runs, so it has to precede the update that closes
        // those runs; afterwards the subquery would be empty.
        auto last = write(db_,
                          "UPDATE baidu_sync_tasks SET last_execution_status = 'failed', last_error_message = ?1, "
                          "updated_at = ?2 WHERE id IN "
                          "(SELECT task_id FROM baidu_sync_execution_logs WHERE status = 'running')",
                          [&](db::Statement& s) { s.bind(1, message).bind(2, now); });
        if (!last) return std::unexpected(last.error());
        // finished_at becomes the time of this repair, as the real end is not known. The run's
        // counts and duration stay as last written.
        auto closed = write(db_,
                            "UPDATE baidu_sync_execution_logs SET status = 'failed', error_message = ?1, "
                            "finished_at = ?2 WHERE status = 'running'",
                            [&](db::Statement& s) { s.bind(1, message).bind(2, now); });
        if (!closed) return std::unexpected(closed.error());
        if (auto committed = transaction->commit(); !committed) return failure(committed.error());
        // Filled only after the commit, so the warnings below report what was stored. The two
        // numbers can differ: one running task with two open runs gives 1 and 2.
        repair = {static_cast<int>(*reset), static_cast<int>(*closed)};
    }
    if (repair.tasks_reset > 0) logging::warn(kTarget, "重置了 {} 个残留 running 状态的同步任务", repair.tasks_reset);
    if (repair.runs_closed > 0) logging::warn(kTarget, "关闭了 {} 条残留 running 状态的执行记录", repair.runs_closed);
    return repair;
}

}  // namespace vextral::baidu_sync
