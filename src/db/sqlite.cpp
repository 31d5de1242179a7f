/*
 * Turns SQLite's result codes and handles into values that clean up after themselves:
 * Connection::prepare makes a Statement, binds are chained on it, and step or run reports the
 * first bind that failed or the outcome of execution. A Statement borrows the raw sqlite3 handle,
 * not the Connection object, so moving the Connection does not disturb it.
 */
#include "db/sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace vextral::db {

// Call it right after the failing call, since the next call on the connection can replace SQLite's
// message. Without a message of the caller's, SQLite's text becomes the message and the cause
// stays empty, so text() does not print it twice.
Error last_error(sqlite3* connection, int code, std::string message) {
    std::string cause = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
    if (message.empty()) return Error{code, std::move(cause), {}};
    return Error{code, std::move(message), std::move(cause)};
}

// Example: the name a"b becomes "a""b".
std::string quote_identifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';  // an embedded quote is doubled, so the name stays one identifier
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      connection_(other.connection_),
      bind_error_(std::move(other.bind_error_)) {}

// Without the self-check, a self-move would finalize the statement and then keep the dead pointer.
Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        connection_ = other.connection_;
        bind_error_ = std::move(other.bind_error_);
    }
    return *this;
}

// Finalizing null does nothing, so default-constructed and moved-from statements need no check.
Statement::~Statement() { sqlite3_finalize(statement_); }

namespace {
// The first failure is kept with its message at once, because a later bind in the chain would
// overwrite SQLite's text.
void keep_first_error(std::optional<Error>& slot, sqlite3* connection, int code) {
    if (code != SQLITE_OK && !slot) slot = last_error(connection, code);
}
}  // namespace

Statement& Statement::bind(int index, std::int64_t value) {
    keep_first_error(bind_error_, connection_, sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    keep_first_error(bind_error_, connection_, sqlite3_bind_double(statement_, index, value));
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the call. A view whose
// data() is null binds NULL, while "" binds empty text.
Statement& Statement::bind(int index, std::string_view text) {
    keep_first_error(bind_error_, connection_,
                     sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
    keep_first_error(bind_error_, connection_, sqlite3_bind_null(statement_, index));
    return *this;
}

// A stored bind error blocks execution until reset clears it.
Result<bool> Statement::step() {
    if (bind_error_) return std::unexpected(*bind_error_);
    int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return std::unexpected(last_error(connection_, code));
}

// Rows on the way are discarded. The count describes the latest INSERT, UPDATE or DELETE on the
// connection, so after another kind of statement it says nothing about that statement.
Result<std::int64_t> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return sqlite3_changes64(connection_);
    }
}

// sqlite3_reset keeps the bound values, hence the separate clearing. Its result only repeats the
// failure of the last step, which step already returned.
void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    bind_error_.reset();
}

std::int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(statement_, index); }
double Statement::column_double(int index) const { return sqlite3_column_double(statement_, index); }

// The text is fetched before its length because fetching may convert the value, and the length
// must be that of the converted text. Passing the length keeps embedded NULs. NULL gives an empty
// string; column_is_null tells the two apart.
std::string Statement::column_text(int index) const {
    const auto* text = sqlite3_column_text(statement_, index);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
}

bool Statement::column_is_null(int index) const { return sqlite3_column_type(statement_, index) == SQLITE_NULL; }

// The enumerators have the numbers of SQLite's type codes, 1 to 5, so a cast is enough. Ask before
// column_text: after a conversion the reported type is undefined.
StorageClass Statement::column_class(int index) const {
    return static_cast<StorageClass>(sqlite3_column_type(statement_, index));
}

std::string Statement::column_name(int index) const {
    const char* name = sqlite3_column_name(statement_, index);
    return name ? name : "";
}

// ---- Connection ----

Connection::Connection(Connection&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(connection_);
        connection_ = std::exchange(other.connection_, nullptr);
    }
    return *this;
}

// With close_v2 a handle that still has statements lives on until the last is finalized, so a
// Statement may outlive its Connection.
Connection::~Connection() { sqlite3_close_v2(connection_); }

Result<Connection> Connection::open(const std::filesystem::path& path, int flags) {
    sqlite3* handle = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    // SQLite usually hands back a handle even when opening fails; it carries the message, so it is
    // read first and closed after.
    if (code != SQLITE_OK) {
        auto error = last_error(handle, code);
        sqlite3_close_v2(handle);
        return std::unexpected(error);
    }
    // From here on codes are the detailed ones: a broken UNIQUE constraint gives 2067 rather than
    // 19, and 2067 & 0xff is 19 again.
    sqlite3_extended_result_codes(handle, 1);
    return Connection(handle);
}

// Stops at the first statement that fails; earlier ones in the batch stay in effect unless the
// caller has opened a transaction, as the migrations do.
Result<void> Connection::exec(std::string_view sql) {
    std::string text(sql);  // sqlite3_exec needs a terminated string
    char* message = nullptr;
    int code = sqlite3_exec(connection_, text.c_str(), nullptr, nullptr, &message);
    if (code == SQLITE_OK) return {};
    Error error{code, message ? message : sqlite3_errstr(code), {}};
    sqlite3_free(message);
    return std::unexpected(error);
}

// Compiles the first statement in the text only; anything after it is ignored, so batches go
// through exec. The length is passed, so the view needs no terminator.
Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(connection_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (code != SQLITE_OK) return std::unexpected(last_error(connection_, code));
    return Statement(statement, connection_);
}

// An empty result is an error with code 0, which sets it apart from a stored 0; a NULL in the
// column reads as 0.
Result<std::int64_t> Connection::query_int64(std::string_view sql) {
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(Error{0, "query returned no row", {}});
    return statement->column_int64(0);
}

std::int64_t Connection::changes() const { return sqlite3_changes64(connection_); }

}  // namespace vextral::db
