/*
 * Stores task runs and their log lines in an SQLite database and reads them back as plain structs.
 * A run starts as a 'running' row, is completed by finish, or is failed in bulk by
 * close_abandoned; log lines are separate rows tied to it by task type and id. Every query locks
 * the one shared connection, prepares a local Statement, binds its values and steps it. SQLite
 * failures travel back as the error text in a DbResult, and the injected clock supplies the start
 * and finish times.
 */
#include "common/task_history.h"

#include <sqlite3.h>

#include <fmt/format.h>

namespace vextral::common {
namespace {

// map_history_row reads these columns by position, so the order here and the indexes there must
// change together. The trailing space separates the list from the FROM clause appended by each
// query.
constexpr const char* kHistoryColumns =
    "SELECT id, task_id, task_type, operation_type, status, config_json, result_json, error_message, created_at, "
    "finished_at, duration_ms ";

// One prepared statement, finalised when it goes out of scope.
class Statement {
public:
    // A failed prepare leaves stmt_ null and its message in error_. Callers can still chain binds
    // without testing, because step then refuses to run and the first error is what they get back.
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) error_ = sqlite3_errmsg(db);
    }
    // Finalising a null statement does nothing, so this also holds after a failed prepare.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    Statement& bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string need not outlive
        // the call. The explicit length keeps embedded zero bytes. Parameter indexes start at 1,
        // while the column indexes of the readers below start at 0.
        check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, std::int64_t value) {
        check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Statement& bind(int index, const std::optional<std::string>& text) {
        if (text) return bind(index, *text);
        check(sqlite3_bind_null(stmt_, index));
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE, or an error (kept in error()).
    int step() {
        if (!ok()) return SQLITE_ERROR;
        int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
        return rc;
    }
    // For statements that return no rows: a row counts as failure here just as an error does, so
    // use step or collect_rows for a SELECT.
    DbResult<void> run() {
        if (step() != SQLITE_DONE) return std::unexpected(error_);
        return {};
    }

    std::string text(int column) const {
        // The text is fetched before its byte count because sqlite3_column_text may convert the
        // value, and the count must describe the converted form. The pointer belongs to the
        // statement and dies with the next step, hence the copy. A NULL column becomes an empty
        // string; use optional_text where the difference matters.
        auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }
    std::optional<std::string> optional_text(int column) const {
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
        return text(column);
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::optional<std::int64_t> optional_integer(int column) const {
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
        return integer(column);
    }

private:
    void check(int rc) {
        // Only the first failure is kept, so a bind on a statement that never prepared does not
        // hide the prepare error.
        if (rc != SQLITE_OK && ok()) error_ = sqlite3_errmsg(db_);
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string error_;
};

TaskExecutionHistory map_history_row(const Statement& s) {
    // Positional initialisation: the values must follow the field order of TaskExecutionHistory as
    // well as the column order of the SELECT.
    return {s.integer(0),       s.text(1),          s.text(2),          s.text(3),
            s.text(4),          s.text(5),          s.optional_text(6), s.optional_text(7),
            s.integer(8),       s.optional_integer(9), s.optional_integer(10)};
}

// Matches the column list in get_logs, which leaves out the task type because the caller already
// gave it.
TaskLog map_task_log_row(const Statement& s) {
    return {s.text(0), s.integer(1), s.text(2), s.text(3), s.optional_text(4)};
}

template <typename Row, typename Mapper>
DbResult<std::vector<Row>> collect_rows(Statement& statement, Mapper map) {
    std::vector<Row> rows;
    // The loop ends on either the end of the rows or an error, and only the last code tells them
    // apart. After an error the rows read so far are dropped, so a caller never takes a partial
    // list for a full one.
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) rows.push_back(map(statement));
    if (rc != SQLITE_DONE) return std::unexpected(statement.error());
    return rows;
}

}  // namespace

nlohmann::ordered_json task_history_json(const TaskExecutionHistory& row) {
    // Both branches must have the same type, so the null is built as an ordered_json too. The
    // config and result columns are passed on as strings holding JSON text, not parsed into nested
    // objects.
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

// Opens or creates the database file and hands the connection to the new object, which closes it
// in its destructor. It sets up no tables; the queries below expect them to exist.
DbResult<std::shared_ptr<TaskHistoryDb>> TaskHistoryDb::create(const std::filesystem::path& data_dir,
                                                               std::shared_ptr<runtime::Clock> clock) {
    sqlite3* db = nullptr;
    auto path = (data_dir / "vextral.db").string();
    // NOMUTEX turns off SQLite's own locking of the connection, so every method that uses db_ must
    // hold mutex_ for as long as its statement lives.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed. The text is copied first because closing frees it. Without a handle the message
        // comes from the code alone, and closing null does nothing.
        std::string error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return std::unexpected(error);
    }
    char* message = nullptr;
    // WAL lets other connections read while one writes, and the timeout makes a locked database
    // wait up to five seconds before reporting busy.
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000;", nullptr, nullptr, &message) != SQLITE_OK) {
        std::string error = message ? message : "pragma failed";
        // The message was allocated by SQLite and must go back through sqlite3_free, after it has
        // been copied.
        sqlite3_free(message);
        sqlite3_close(db);
        return std::unexpected(error);
    }
    return std::make_shared<TaskHistoryDb>(db, std::move(clock));
}

TaskHistoryDb::TaskHistoryDb(sqlite3* connection, std::shared_ptr<runtime::Clock> clock)
    : db_(connection), clock_(std::move(clock)) {}

TaskHistoryDb::~TaskHistoryDb() { sqlite3_close(db_); }

DbResult<void> TaskHistoryDb::insert_running(const std::string& task_id, const std::string& task_type,
                                             const std::string& operation_type, const std::string& config_json) {
    std::lock_guard lock(mutex_);
    // Where a unique key already holds this task, REPLACE deletes the old row and inserts a fresh
    // one, so the result, error and finish columns of an earlier run do not carry over.
    Statement s(db_,
                "INSERT OR REPLACE INTO baidu_task_execution_history (task_id, task_type, operation_type, status, "
                "config_json, created_at) VALUES (?1, ?2, ?3, 'running', ?4, ?5)");
    s.bind(1, task_id).bind(2, task_type).bind(3, operation_type).bind(4, config_json).bind(5, clock_->unix_seconds());
    return s.run();
}

DbResult<void> TaskHistoryDb::finish(const std::string& task_id, const std::string& status,
                                     const std::optional<std::string>& result_json,
                                     const std::optional<std::string>& error_message) {
    std::lock_guard lock(mutex_);
    // Read once, so that finished_at and duration_ms describe the same moment.
    auto now = clock_->unix_seconds();
    Statement read(db_, "SELECT created_at FROM baidu_task_execution_history WHERE task_id = ?1");
    read.bind(1, task_id);
    int rc = read.step();
    // The update alone would succeed while changing nothing for an unknown task; this read turns
    // that case into an error.
    if (rc == SQLITE_DONE) return std::unexpected(std::string("Query returned no rows"));
    if (rc != SQLITE_ROW) return std::unexpected(read.error());
    // Both times are whole seconds, so the duration is a multiple of 1000: created at 100 and
    // finished at 103 gives 3000.
    auto duration_ms = (now - read.integer(0)) * 1000;
    Statement update(db_,
                     "UPDATE baidu_task_execution_history SET status = ?1, result_json = ?2, error_message = ?3, "
                     "finished_at = ?4, duration_ms = ?5 WHERE task_id = ?6");
    // An absent result or error is written as NULL, replacing whatever the row held. The current
    // status is not consulted, so a later call overwrites an earlier one.
    update.bind(1, status).bind(2, result_json).bind(3, error_message).bind(4, now).bind(5, duration_ms).bind(6, task_id);
    return update.run();
}

DbResult<void> TaskHistoryDb::insert_log(const std::string& task_type, const std::string& task_id,
                                         std::int64_t timestamp, const std::string& level, const std::string& message,
                                         const std::optional<std::string>& file_path) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message, file_path) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // The timestamp is the caller's; the clock is not asked here.
    s.bind(1, task_type).bind(2, task_id).bind(3, timestamp).bind(4, level).bind(5, message).bind(6, file_path);
    return s.run();
}

DbResult<std::vector<TaskLog>> TaskHistoryDb::get_logs(const std::string& task_type, const std::string& task_id,
                                                       std::optional<std::int32_t> limit) {
    std::lock_guard lock(mutex_);
    // Lines of the same second keep their insertion order through the id. Ascending order with a
    // limit returns the oldest lines: with 250 stored and no limit given, the first 200 come back.
    Statement s(db_,
                "SELECT task_id, timestamp, level, message, file_path FROM baidu_task_logs "
                "WHERE task_type = ?1 AND task_id = ?2 ORDER BY timestamp ASC, id ASC LIMIT ?3");
    s.bind(1, task_type).bind(2, task_id).bind(3, static_cast<std::int64_t>(limit.value_or(200)));
    return collect_rows<TaskLog>(s, map_task_log_row);
}

DbResult<void> TaskHistoryDb::clear_logs(const std::string& task_type, const std::string& task_id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "DELETE FROM baidu_task_logs WHERE task_type = ?1 AND task_id = ?2");
    s.bind(1, task_type).bind(2, task_id);
    return s.run();
}

DbResult<std::optional<std::string>> TaskHistoryDb::latest_task_id(const std::string& task_type,
                                                                   const std::string& operation_type) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "SELECT task_id FROM baidu_task_execution_history WHERE task_type = ?1 AND operation_type = ?2 "
                "ORDER BY created_at DESC, id DESC LIMIT 1");
    s.bind(1, task_type).bind(2, operation_type);
    int rc = s.step();
    // Finding no run is a success holding an empty optional; only an SQLite failure becomes an
    // error.
    if (rc == SQLITE_ROW) return std::optional<std::string>(s.text(0));
    if (rc == SQLITE_DONE) return std::optional<std::string>();
    return std::unexpected(s.error());
}

DbResult<std::vector<TaskExecutionHistory>> TaskHistoryDb::list_history(const std::string& task_type,
                                                                        const std::optional<std::string>& operation_type,
                                                                        std::optional<std::int64_t> limit) {
    std::lock_guard lock(mutex_);
    auto row_limit = limit.value_or(50);
    // Two statements rather than one with an optional condition, so the limit is parameter 3 here
    // and parameter 2 below.
    if (operation_type) {
        Statement s(db_, std::string(kHistoryColumns) +
                             "FROM baidu_task_execution_history WHERE task_type = ?1 AND operation_type = ?2 "
                             "ORDER BY created_at DESC, id DESC LIMIT ?3");
        s.bind(1, task_type).bind(2, *operation_type).bind(3, row_limit);
        return collect_rows<TaskExecutionHistory>(s, map_history_row);
    }
    Statement s(db_, std::string(kHistoryColumns) +
                         "FROM baidu_task_execution_history WHERE task_type = ?1 ORDER BY created_at DESC, id DESC LIMIT ?2");
    s.bind(1, task_type).bind(2, row_limit);
    return collect_rows<TaskExecutionHistory>(s, map_history_row);
}

DbResult<std::optional<TaskExecutionHistory>> TaskHistoryDb::get_history(const std::string& task_id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, std::string(kHistoryColumns) + "FROM baidu_task_execution_history WHERE task_id = ?1");
    s.bind(1, task_id);
    int rc = s.step();
    // The row is copied into the struct while the statement still stands on it. An unknown task
    // gives an empty optional, not an error.
    if (rc == SQLITE_ROW) return std::optional<TaskExecutionHistory>(map_history_row(s));
    if (rc == SQLITE_DONE) return std::optional<TaskExecutionHistory>();
    return std::unexpected(s.error());
}

// Fails every row still marked 'running', whatever its task type, and returns how many there were.
// Call it only while no task is really running, or live runs are closed as well.
DbResult<int> TaskHistoryDb::close_abandoned(const std::string& error_message) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "UPDATE baidu_task_execution_history SET status = 'failed', error_message = ?1, finished_at = ?2, "
                "duration_ms = (?2 - created_at) * 1000 WHERE status = 'running'");
    // Parameter 2 appears twice in the SQL but is bound once, so the finish time and the duration
    // use the same second.
    s.bind(1, error_message).bind(2, clock_->unix_seconds());
    if (auto done = s.run(); !done) return std::unexpected(done.error());
    // The count belongs to the connection's latest change, so it must be read before the lock is
    // released.
    return sqlite3_changes(db_);
}

}  // namespace vextral::common
