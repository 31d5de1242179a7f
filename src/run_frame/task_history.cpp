/*
 * Keeps the record of task runs and their log lines in the database. insert_running opens a run's
 * row, insert_log adds lines, and finish closes the row with status, result and duration;
 * close_abandoned closes rows still marked running. Each database method holds mutex_ from
 * preparing its statement to reading the last row, because they share one connection. Progress
 * counts live only in memory, in a map with its own mutex. Database errors are returned as text.
 */
#include "run_frame/task_history.h"

#include <algorithm>

#include "db/open_store.h"

namespace vextral::run_frame {
using common::TaskLog;
namespace {

// The order of these columns is the index order map_history_row reads, so change both together.
// The trailing space matters: callers append "FROM …" directly.
constexpr std::string_view kHistoryColumns =
    "SELECT id, task_id, task_type, operation_type, status, config_json, result_json, error_message, created_at, "
    "finished_at, duration_ms ";

std::unexpected<std::string> failure(const db::Error& error) { return std::unexpected(error.text()); }

// Asks for NULL first, which keeps a missing value apart from an empty string.
std::optional<std::string> optional_text(const db::Statement& s, int column) {
    if (s.column_is_null(column)) return std::nullopt;
    return s.column_text(column);
}

std::optional<std::int64_t> optional_integer(const db::Statement& s, int column) {
    if (s.column_is_null(column)) return std::nullopt;
    return s.column_int64(column);
}

// An absent value is bound as an explicit NULL, so the column is written either way.
void bind_optional(db::Statement& s, int index, const std::optional<std::string>& text) {
    if (text) {
        s.bind(index, std::string_view(*text));
    } else {
        s.bind(index, nullptr);
    }
}

// Positional on both sides: the index follows kHistoryColumns and the place in the braces follows
// the struct's fields. Columns 6, 7, 9 and 10 may be NULL, as a run that has not finished has no
// result or end time.
TaskExecutionHistory map_history_row(const db::Statement& s) {
    return {s.column_int64(0),    s.column_text(1),        s.column_text(2),        s.column_text(3),
            s.column_text(4),     s.column_text(5),        optional_text(s, 6),     optional_text(s, 7),
            s.column_int64(8),    optional_integer(s, 9),  optional_integer(s, 10)};
}

// Both log queries must select task_id, timestamp, level, message and file_path in this order.
TaskLog map_task_log_row(const db::Statement& s) {
    return {s.column_text(0), s.column_int64(1), s.column_text(2), s.column_text(3), optional_text(s, 4)};
}

// Reads every row; the first row that fails ends the call without a partial list.
template <typename Row, typename Mapper>
[[nodiscard]] DbResult<std::vector<Row>> collect_rows(db::Statement& statement, Mapper map) {
    std::vector<Row> rows;
    while (true) {
        // A step has three outcomes: an error, false when the rows are used up, or true with a row
        // to read. The row is mapped before the next step moves the statement on. No rows at all
        // gives an empty list, not an error.
        auto row = statement.step();
        if (!row) return failure(row.error());
        if (!*row) return rows;
        rows.push_back(map(statement));
    }
}

DbResult<db::Statement> prepare(db::Connection& db, std::string_view sql) {
    auto statement = db.prepare(sql);
    if (!statement) return failure(statement.error());
    // The statement has to be moved into a new result, because the two expected types differ in
    // their error type.
    return std::move(*statement);
}

// Drops the count of changed rows; close_abandoned needs it and so calls the statement's own run.
DbResult<void> run(db::Statement& statement) {
    if (auto done = statement.run(); !done) return failure(done.error());
    return {};
}

}  // namespace

nlohmann::ordered_json task_history_json(const TaskExecutionHistory& row) {
    // An empty optional becomes a JSON null, so every key is present in each row the page gets.
    auto optional = [](const auto& value) {
        return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    };
    return {{"id", row.id},
            {"task_id", row.task_id},
            {"task_type", row.task_type},
            {"operation_type", row.operation_type},
            {"status", row.status},
            {"config_json", row.config_json},
            {"result_json", optional(row.result_json)},
            {"error_message", optional(row.error_message)},
            {"created_at", row.created_at},
            {"finished_at", optional(row.finished_at)},
            {"duration_ms", optional(row.duration_ms)}};
}

DbResult<std::shared_ptr<TaskHistoryDb>> TaskHistoryDb::create(const std::filesystem::path& data_dir,
                                                               std::shared_ptr<runtime::Clock> clock) {
    return db::open_store<TaskHistoryDb>(data_dir, std::move(clock));
}

TaskHistoryDb::TaskHistoryDb(db::Connection connection, std::shared_ptr<runtime::Clock> clock)
    : db_(std::move(connection)), clock_(std::move(clock)) {}

DbResult<void> TaskHistoryDb::insert_running(const std::string& task_id, const std::string& task_type,
                                             const std::string& operation_type, const std::string& config_json) {
    std::lock_guard lock(mutex_);
    // Where the new row clashes with an existing one on a unique key, REPLACE deletes the old row
    // first. Its result, error, end time and duration are then gone, since this statement does not
    // set them.
    auto s = prepare(db_, "INSERT OR REPLACE INTO baidu_task_execution_history (task_id, task_type, operation_type, status, "
                          "config_json, created_at) VALUES (?1, ?2, ?3, 'running', ?4, ?5)");
    if (!s) return std::unexpected(s.error());
    s->bind(1, task_id).bind(2, task_type).bind(3, operation_type).bind(4, config_json).bind(5, clock_->unix_seconds());
    return run(*s);
}

DbResult<void> TaskHistoryDb::finish(const std::string& task_id, RunStatus status,
                                     const std::optional<std::string>& result_json,
                                     const std::optional<std::string>& error_message) {
    // Held over both the read and the update, so no other call of this object can replace or close
    // the row in between.
    std::lock_guard lock(mutex_);
    auto now = clock_->unix_seconds();
    auto read = prepare(db_, "SELECT created_at FROM baidu_task_execution_history WHERE task_id = ?1");
    if (!read) return std::unexpected(read.error());
    read->bind(1, task_id);
    auto found = read->step();
    if (!found) return failure(found.error());
    // A run that was never inserted is an error here; the update alone would change no rows and
    // seem to succeed.
    if (!*found) return std::unexpected(std::string("Query returned no rows"));
    // Both times are whole seconds, so the duration is a multiple of 1000: created at 1000 and
    // finished at 1012 gives 12000.
    auto duration_ms = (now - read->column_int64(0)) * 1000;
    auto update = prepare(db_, "UPDATE baidu_task_execution_history SET status = ?1, result_json = ?2, error_message = ?3, "
                               "finished_at = ?4, duration_ms = ?5 WHERE task_id = ?6");
    if (!update) return std::unexpected(update.error());
    update->bind(1, status_word(status));
    // Without a result or error text the column is set to NULL, which also clears what an earlier
    // finish wrote.
    bind_optional(*update, 2, result_json);
    bind_optional(*update, 3, error_message);
    update->bind(4, now).bind(5, duration_ms).bind(6, task_id);
    return run(*update);
}

void TaskHistoryDb::note_counts(const std::string& task_id, const BatchCounters& counters) {
    // A lock apart from mutex_, so noting progress does not wait for a database call in another
    // thread.
    std::lock_guard lock(counts_mutex_);
    // Only the newest counts of a task are kept.
    counts_.insert_or_assign(task_id, counters);
}

std::optional<BatchCounters> TaskHistoryDb::take_counts(const std::string& task_id) {
    std::lock_guard lock(counts_mutex_);
    // extract removes the entry as it reads it: a second call for the same task finds nothing
    // unless new counts were noted, and finished tasks do not pile up in the map once taken.
    auto node = counts_.extract(task_id);
    if (node.empty()) return std::nullopt;
    return node.mapped();
}

// Lines are filed under task type and id together, and the readers must pass the same pair.
// Nothing here checks that the task has a history row.
DbResult<void> TaskHistoryDb::insert_log(const std::string& task_type, const std::string& task_id,
                                         std::int64_t timestamp, const std::string& level, const std::string& message,
                                         const std::optional<std::string>& file_path) {
    std::lock_guard lock(mutex_);
    auto s = prepare(db_, "INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message, file_path) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!s) return std::unexpected(s.error());
    s->bind(1, task_type).bind(2, task_id).bind(3, timestamp).bind(4, level).bind(5, message);
    bind_optional(*s, 6, file_path);
    return run(*s);
}

// Reads from the start of the log: of 500 lines, the default limit returns the oldest 200. Use
// get_latest_logs for the end of a long log. In SQLite a negative limit means no limit.
DbResult<std::vector<TaskLog>> TaskHistoryDb::get_logs(const std::string& task_type, const std::string& task_id,
                                                       std::optional<std::int32_t> limit) {
    std::lock_guard lock(mutex_);
    // Lines of one second keep the order in which they were written.
    auto s = prepare(db_, "SELECT task_id, timestamp, level, message, file_path FROM baidu_task_logs "
                          "WHERE task_type = ?1 AND task_id = ?2 ORDER BY timestamp ASC, id ASC LIMIT ?3");
    if (!s) return std::unexpected(s.error());
    s->bind(1, task_type).bind(2, task_id).bind(3, static_cast<std::int64_t>(limit.value_or(200)));
    return collect_rows<TaskLog>(*s, map_task_log_row);
}

DbResult<std::vector<TaskLog>> TaskHistoryDb::get_latest_logs(const std::string& task_type, const std::string& task_id,
                                                              std::optional<std::int32_t> limit,
                                                              std::int64_t skip_newest) {
    std::lock_guard lock(mutex_);
    auto s = prepare(db_, "SELECT task_id, timestamp, level, message, file_path FROM ("
                          "SELECT id, task_id, timestamp, level, message, file_path FROM baidu_task_logs "
                          "WHERE task_type = ?1 AND task_id = ?2 ORDER BY timestamp DESC, id DESC LIMIT ?3 OFFSET ?4) "
                          "ORDER BY timestamp ASC, id ASC");
    if (!s) return std::unexpected(s.error());
    s->bind(1, task_type).bind(2, task_id).bind(3, static_cast<std::int64_t>(limit.value_or(200)));
    // A negative skip counts as 0, so the newest line is included.
    s->bind(4, std::max<std::int64_t>(0, skip_newest));
    return collect_rows<TaskLog>(*s, map_task_log_row);
}

// Removes the lines only; the run's history row stays. Clearing a task that has no lines succeeds.
DbResult<void> TaskHistoryDb::clear_logs(const std::string& task_type, const std::string& task_id) {
    std::lock_guard lock(mutex_);
    auto s = prepare(db_, "DELETE FROM baidu_task_logs WHERE task_type = ?1 AND task_id = ?2");
    if (!s) return std::unexpected(s.error());
    s->bind(1, task_type).bind(2, task_id);
    return run(*s);
}

DbResult<std::optional<std::string>> TaskHistoryDb::latest_task_id(const std::string& task_type,
                                                                   const std::string& operation_type) {
    std::lock_guard lock(mutex_);
    // The status is not looked at, so the answer may be a run still going. Of two runs created in
    // the same second, the one with the higher id wins.
    auto s = prepare(db_, "SELECT task_id FROM baidu_task_execution_history WHERE task_type = ?1 AND operation_type = ?2 "
                          "ORDER BY created_at DESC, id DESC LIMIT 1");
    if (!s) return std::unexpected(s.error());
    s->bind(1, task_type).bind(2, operation_type);
    auto found = s->step();
    if (!found) return failure(found.error());
    // No matching run is a success with an empty value; the error side is kept for database
    // failures.
    if (!*found) return std::optional<std::string>();
    return std::optional<std::string>(s->column_text(0));
}

DbResult<std::vector<TaskExecutionHistory>> TaskHistoryDb::list_history(const std::string& task_type,
                                                                        const std::optional<std::string>& operation_type,
                                                                        std::optional<std::int64_t> limit,
                                                                        std::int64_t offset) {
    std::lock_guard lock(mutex_);
    // A page holds 50 rows unless the caller says otherwise: limit 50 with offset 50 gives the
    // 51st to 100th newest runs.
    auto row_limit = limit.value_or(50);
    auto skipped = std::max<std::int64_t>(0, offset);
    // Two statements, because without the operation filter the limit and offset move from ?3 and
    // ?4 to ?2 and ?3; the binds in each branch must match its own numbering.
    if (operation_type) {
        auto s = prepare(db_, std::string(kHistoryColumns) +
                              "FROM baidu_task_execution_history WHERE task_type = ?1 AND operation_type = ?2 "
                              "ORDER BY created_at DESC, id DESC LIMIT ?3 OFFSET ?4");
        if (!s) return std::unexpected(s.error());
        s->bind(1, task_type).bind(2, *operation_type).bind(3, row_limit).bind(4, skipped);
        return collect_rows<TaskExecutionHistory>(*s, map_history_row);
    }
    auto s = prepare(db_, std::string(kHistoryColumns) +
                          "FROM baidu_task_execution_history WHERE task_type = ?1 ORDER BY created_at DESC, id DESC LIMIT ?2 OFFSET ?3");
    if (!s) return std::unexpected(s.error());
    s->bind(1, task_type).bind(2, row_limit).bind(3, skipped);
    // The id in the sort settles runs of the same second, so pages do not overlap or skip rows
    // while the table stays unchanged.
    return collect_rows<TaskExecutionHistory>(*s, map_history_row);
}

DbResult<std::optional<TaskExecutionHistory>> TaskHistoryDb::get_history(const std::string& task_id) {
    std::lock_guard lock(mutex_);
    auto s = prepare(db_, std::string(kHistoryColumns) + "FROM baidu_task_execution_history WHERE task_id = ?1");
    if (!s) return std::unexpected(s.error());
    s->bind(1, task_id);
    auto found = s->step();
    if (!found) return failure(found.error());
    // An unknown id is an empty value, unlike in finish, where it is an error.
    if (!*found) return std::optional<TaskExecutionHistory>();
    return std::optional<TaskExecutionHistory>(map_history_row(*s));
}

// Takes every row marked running, whatever its type or age, so it must be called before new runs
// start; a live run's row would be marked failed as well.
DbResult<int> TaskHistoryDb::close_abandoned(const std::string& error_message) {
    std::lock_guard lock(mutex_);
    // ?2 is bound once and used twice, so the end time and the duration come from the same reading
    // of the clock: created at 1000 and closed at 1060 gives 60000.
    auto s = prepare(db_, "UPDATE baidu_task_execution_history SET status = 'failed', error_message = ?1, finished_at = ?2, "
                          "duration_ms = (?2 - created_at) * 1000 WHERE status = 'running'");
    if (!s) return std::unexpected(s.error());
    s->bind(1, error_message).bind(2, clock_->unix_seconds());
    auto changed = s->run();
    if (!changed) return failure(changed.error());
    // The number of rows closed, 0 when none was left running.
    return static_cast<int>(*changed);
}

}  // namespace vextral::run_frame
