/*
 * Runs the page's SQL on one SQLite connection and turns the results into JSON. open() applies
 * limits and hardening before it installs the authorizer, which then judges statements while they
 * are prepared. execute() and select() hold the mutex for their whole run and keep one order:
 * prepare, bind, start the time limit, step. During a step SQLite calls on_progress(), which stops
 * the statement at the deadline or once interrupt() has set its flag; error_text() then tells
 * these two cases from SQLite's own errors.
 */
#include "plugins/sql_connection.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <span>

#include <sys/stat.h>

#include <fmt/format.h>
#include <sqlite3.h>

namespace vextral::plugins {
namespace {
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

std::string value_too_long_text() { return fmt::format("SQL 值超过 {} MB 的上限", kSqlValueMegabytes); }

// An oversized value gets the text that names the limit; other errors keep SQLite's wording.
std::string sqlite_error(sqlite3* db) {
    return sqlite3_errcode(db) == SQLITE_TOOBIG ? value_too_long_text() : sqlite3_errmsg(db);
}

// About what a value takes in the JSON answer: a blob goes out as an array of
// numbers, up to four characters a byte.
std::size_t answer_bytes(sqlite3_stmt* statement, int column) {
    // For a number this is the length of its text form. A text of 1000 bytes counts as 1008, a
    // blob of the same size as 4008, and NULL still counts as 8.
    const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    return 8 + (sqlite3_column_type(statement, column) == SQLITE_BLOB ? 4 * bytes : bytes);
}

// The value index a parameter stands for: "$3" and "?3" name the third value,
// a bare "?" takes its position.
[[nodiscard]] std::expected<std::size_t, std::string> value_index(sqlite3_stmt* statement, int parameter) {
    const char* name = sqlite3_bind_parameter_name(statement, parameter);
    // SQLite numbers parameters from 1, the values array from 0.
    if (!name) return static_cast<std::size_t>(parameter - 1);
    std::string_view text(name);
    std::size_t number = 0;
    auto digits = text.substr(1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The digits must fill the rest of the name, so "$3x", "$name" and ":3" are refused. Zero is
    // refused too, because the subtraction below would wrap around. "$3" returns 2.
    if ((text[0] != '$' && text[0] != '?') || digits.empty() || ec != std::errc() ||
        end != digits.data() + digits.size() || number == 0) {
        return std::unexpected(fmt::format("SQL 参数 {} 无效: 只支持 $1、$2 … 形式的参数", text));
    }
    return number - 1;
}

int bind_value(sqlite3_stmt* statement, int parameter, const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return sqlite3_bind_null(statement, parameter);
        case nlohmann::json::value_t::boolean: return sqlite3_bind_int(statement, parameter, value.get<bool>() ? 1 : 0);
        case nlohmann::json::value_t::number_integer:
            return sqlite3_bind_int64(statement, parameter, value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: {
            auto n = value.get<std::uint64_t>();
            // The JSON parser gives non-negative integers this unsigned type, so ordinary numbers
            // such as 5 pass here as well. SQLite integers are signed 64-bit: 9223372036854775808,
            // one above the maximum, is bound as a double and larger values may lose digits.
            if (n <= static_cast<std::uint64_t>(INT64_MAX)) {
                return sqlite3_bind_int64(statement, parameter, static_cast<sqlite3_int64>(n));
            }
            return sqlite3_bind_double(statement, parameter, static_cast<double>(n));
        }
        case nlohmann::json::value_t::number_float: return sqlite3_bind_double(statement, parameter, value.get<double>());
        case nlohmann::json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            return sqlite3_bind_text64(statement, parameter, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        default: {
            // Arrays and objects are stored as their JSON text.
            auto text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because this string
            // ends with the function while the statement is stepped later. The replace handler
            // keeps dump() from throwing on invalid UTF-8.
            return sqlite3_bind_text64(statement, parameter, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    }
}

// Fills the parameters in SQLite's own numbering, which can differ from the page's. In "a = $2 AND
// b = $1" SQLite's parameter 1 is named "$2" and so takes values[1]. Values that no parameter
// names are ignored.
[[nodiscard]] std::expected<void, std::string> bind_values(sqlite3* db, sqlite3_stmt* statement, const nlohmann::json& values) {
    const int count = sqlite3_bind_parameter_count(statement);
    for (int parameter = 1; parameter <= count; ++parameter) {
        auto index = value_index(statement, parameter);
        if (!index) return std::unexpected(index.error());
        // "$3" with two values gives index 2, which is not below 2; the message adds 1 to show the
        // page's own number.
        if (*index >= values.size()) {
            return std::unexpected(fmt::format("SQL 参数 ${} 没有对应的值", *index + 1));
        }
        if (int rc = bind_value(statement, parameter, values[*index]); rc != SQLITE_OK) {
            return std::unexpected(rc == SQLITE_TOOBIG ? value_too_long_text() : sqlite_error(db));
        }
    }
    return {};
}

nlohmann::ordered_json column_value(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // The length comes from SQLite instead of a terminator, so a text with a zero byte
            // inside stays whole.
            return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
            auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            auto array = nlohmann::ordered_json::array();
            // The bytes 1 and 255 become [1,255]; an empty blob becomes an empty array.
            for (std::size_t i = 0; i < size; ++i) array.push_back(bytes[i]);
            return array;
        }
        default: return nullptr;
    }
}

// Pragmas that only read: table layouts and versions. Any other pragma could
// change how the file is kept (writable_schema, journal_mode=OFF, …).
constexpr std::array<std::string_view, 8> kReadingPragmas = {
    "table_info", "table_xinfo", "table_list", "index_list", "index_info", "index_xinfo", "foreign_key_list",
    "data_version"};
// Pragmas that only read when asked without a value.
constexpr std::array<std::string_view, 4> kQueryOnlyPragmas = {"journal_mode", "user_version", "schema_version",
                                                               "page_count"};

bool named(const char* name, std::span<const std::string_view> names) {
    return name && std::any_of(names.begin(), names.end(), [name](std::string_view candidate) {
               return sqlite3_stricmp(name, std::string(candidate).c_str()) == 0;
           });
}

// The page's SQL may read and write rows, nothing more: no other file (ATTACH,
// and VACUUM INTO, which attaches), no virtual table (they reach native
// modules), no pragma that changes the file, and not fts3_tokenizer, whose
// answer is a library address and whose second form calls any address.
int authorize(void*, int action, const char* first, const char* second, const char*, const char*) {
    // SQLITE_DENY makes the preparation fail, so a refused statement is never stepped.
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_CREATE_VTABLE:
        case SQLITE_DROP_VTABLE: return SQLITE_DENY;
        case SQLITE_PRAGMA:
            return named(first, kReadingPragmas) || (!second && named(first, kQueryOnlyPragmas)) ? SQLITE_OK
                                                                                                 : SQLITE_DENY;
        // For a function call SQLite passes the name in `second`.
        case SQLITE_FUNCTION: return second && sqlite3_stricmp(second, "fts3_tokenizer") == 0 ? SQLITE_DENY : SQLITE_OK;
        default: return SQLITE_OK;
    }
}

// Switches off what the page must never reach, and checks that it is off.
bool harden(sqlite3* db) {
    const std::pair<int, int> settings[] = {
        {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
    };
    for (auto [option, wanted] : settings) {
        int now = -1;
        // SQLite writes the resulting setting to `now`. A library that doesn't know an option, or
        // keeps another value, makes open() fail instead of running without it.
        if (sqlite3_db_config(db, option, wanted, &now) != SQLITE_OK || now != wanted) return false;
    }
    return true;
}

// Skips separators but not comments; a text holding just a comment goes on to prepare_next(),
// which yields a null statement for it.
bool is_blank(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == ';') ++text;
    return *text == '\0';
}

// Prepares the statement at `*cursor` and moves the cursor past it.
[[nodiscard]] std::expected<Statement, std::string> prepare_next(sqlite3* db, const char** cursor) {
    sqlite3_stmt* raw = nullptr;
    // SQLite compiles the first statement of the text and sets the cursor to what follows it. For
    // a comment or empty text the call succeeds and leaves `raw` null, so callers must test the
    // statement before using it.
    if (sqlite3_prepare_v2(db, *cursor, -1, &raw, cursor) != SQLITE_OK) return std::unexpected(sqlite_error(db));
    return Statement(raw, &sqlite3_finalize);
}
}  // namespace

std::expected<std::unique_ptr<SqlConnection>, std::string> SqlConnection::open(
    const std::filesystem::path& path, std::shared_ptr<runtime::Clock> clock) {
    // The file holds drive cookies; the log and shared-memory files SQLite
    // creates beside it take the same mode.
    if (::chmod(path.c_str(), 0600) != 0) return std::unexpected(fmt::format("打开数据库失败: {}", std::strerror(errno)));
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error, not a new database. NOMUTEX turns off
    // SQLite's own locking of the connection, so statements must run under mutex_.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite can return a handle even when opening fails, and it has to be closed. The error is
    // taken by value because SQLite's message belongs to the connection being closed.
    auto fail = [&db](std::string error) {
        sqlite3_close_v2(db);
        return std::unexpected(fmt::format("打开数据库失败: {}", error));
    };
    if (rc != SQLITE_OK) return fail(db ? sqlite_error(db) : sqlite3_errstr(rc));
    sqlite3_busy_timeout(db, 5000);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kSqlValueMegabytes * 1024 * 1024);
    if (!harden(db)) return fail("无法启用数据库的安全设置");
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(sqlite_error(db));
    sqlite3_set_authorizer(db, authorize, nullptr);
    // The connection object owns the handle from here on, so `fail` must not be used after this
    // line.
    std::unique_ptr<SqlConnection> connection(new SqlConnection(db, std::move(clock)));
    // SQLite keeps this raw pointer. It stays valid because the object lives on the heap, is not
    // copyable and closes the handle in its destructor.
    sqlite3_progress_handler(db, 1000, &SqlConnection::on_progress, connection.get());
    return connection;
}

SqlConnection::~SqlConnection() { sqlite3_close_v2(db_); }

// SQLite calls this about every 1000 virtual machine instructions, on the thread running the
// statement; a nonzero result aborts it. The deadline and timed_out_ are therefore used under that
// caller's lock, and interrupted_ alone is atomic because another thread sets it.
int SqlConnection::on_progress(void* self) {
    auto& connection = *static_cast<SqlConnection*>(self);
    if (connection.interrupted_.load()) return 1;
    if (connection.clock_->now() < connection.deadline_) return 0;
    connection.timed_out_ = true;
    return 1;
}

// Called after binding, so each statement in execute() gets the full limit: started at second 100,
// it is stopped at the first check at or after 110. Clearing the flag keeps an earlier timeout out
// of later error texts.
void SqlConnection::start_limit() {
    deadline_ = clock_->now() + kSqlStatementLimit;
    timed_out_ = false;
}

void SqlConnection::interrupt() {
    // sqlite3_interrupt() reaches statements already running; the lasting flag lets on_progress()
    // stop later ones. mutex_ is not taken, since the running statement holds it and this call
    // would wait for its end.
    interrupted_ = true;
    sqlite3_interrupt(db_);
}

std::string SqlConnection::error_text() const {
    // SQLite reports both kinds of abort as an interruption, so the flags are asked before its own
    // message.
    if (interrupted_.load()) return "程序正在退出，SQL 语句已中止";
    if (timed_out_) return fmt::format("SQL 语句执行超过 {} 秒，已中止", kSqlStatementLimit.count());
    return sqlite_error(db_);
}

std::expected<nlohmann::ordered_json, std::string> SqlConnection::execute(const std::string& query,
                                                                         const nlohmann::json& values) {
    std::lock_guard lock(mutex_);
    // The counter covers the connection's whole life, so the answer is a difference: 40 before and
    // 43 after gives 3. Changes made by triggers are included.
    const auto changes_before = sqlite3_total_changes64(db_);
    const char* cursor = query.c_str();
    while (!is_blank(cursor)) {
        auto statement = prepare_next(db_, &cursor);
        if (!statement) return std::unexpected(statement.error());
        if (!*statement) continue;  // a comment only
        // The statements share one array: "$1" means the same value in each of them, and a bare
        // "?" starts again at the first.
        if (auto bound = bind_values(db_, statement->get(), values); !bound) return std::unexpected(bound.error());
        start_limit();
        int rc;
        // Rows are dropped, but stepping must go on until the statement is done for its work to
        // complete.
        while ((rc = sqlite3_step(statement->get())) == SQLITE_ROW) {}
        // Statements that finished earlier keep their effect, unless the SQL itself opened a
        // transaction.
        if (rc != SQLITE_DONE) return std::unexpected(error_text());
    }
    // The row id also belongs to the connection: without an insert in this call it is that of an
    // earlier one, or 0.
    return nlohmann::ordered_json::array(
        {sqlite3_total_changes64(db_) - changes_before, static_cast<std::int64_t>(sqlite3_last_insert_rowid(db_))});
}

std::expected<nlohmann::ordered_json, std::string> SqlConnection::select(const std::string& query,
                                                                        const nlohmann::json& values) {
    std::lock_guard lock(mutex_);
    const char* cursor = query.c_str();
    auto statement = prepare_next(db_, &cursor);
    if (!statement) return std::unexpected(statement.error());
    if (!*statement) return nlohmann::ordered_json::array();
    // Blanks and semicolons may follow the statement. Other text, even a comment after the
    // semicolon, is refused before anything runs.
    if (!is_blank(cursor)) return std::unexpected("一次只能查询一条 SQL 语句");
    if (auto bound = bind_values(db_, statement->get(), values); !bound) return std::unexpected(bound.error());
    auto rows = nlohmann::ordered_json::array();
    const int columns = sqlite3_column_count(statement->get());
    start_limit();
    int rc;
    std::size_t budget = kSqlAnswerMegabytes * 1024 * 1024;
    while ((rc = sqlite3_step(statement->get())) == SQLITE_ROW) {
        nlohmann::ordered_json row = nlohmann::ordered_json::object();
        for (int column = 0; column < columns; ++column) {
            // Sized before the value is copied out of the statement.
            const auto size = answer_bytes(statement->get(), column);
            // Compared before subtracting because the budget is unsigned and would wrap. The
            // budget is 16777216, so a blob of the full 4 MB, counted as 16777224, is refused even
            // as the sole value.
            if (size > budget) {
                return std::unexpected(fmt::format("SQL 查询结果超过 {} MB，请缩小查询范围", kSqlAnswerMegabytes));
            }
            budget -= size;
            // Columns with the same name share one key and the last one wins; a join needs aliases
            // to keep both.
            row[sqlite3_column_name(statement->get(), column)] = column_value(statement->get(), column);
        }
        rows.push_back(std::move(row));
    }
    // Rows gathered before an error are discarded, so the page doesn't get a partial result.
    if (rc != SQLITE_DONE) return std::unexpected(error_text());
    return rows;
}

}  // namespace vextral::plugins
