#pragma once
// A small RAII layer over the SQLite C API: a Connection owns one sqlite3
// handle, a Statement one prepared statement. Errors come back as values.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace vextral::db {

struct Error {
    int code = 0;         // the SQLite result code, 0 when the error is ours
    std::string message;  // what failed
    std::string cause;    // the lower layer's message, when there is one

    // "message: cause", or the message alone.
    std::string text() const { return cause.empty() ? message : message + ": " + cause; }
};

template <typename T>
using Result = std::expected<T, Error>;

// The storage class of a column value (SQLite's fundamental types).
enum class StorageClass { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    // Parameters are 1-based, as in SQL ("?1"). A failed bind is reported by step().
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    // An absent value binds NULL.
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value) {
        if (!value) return bind(index, nullptr);
        if constexpr (std::is_same_v<T, std::string>) {
            return bind(index, std::string_view(*value));
        } else if constexpr (std::is_same_v<T, double>) {
            return bind(index, *value);
        } else {
            return bind(index, static_cast<std::int64_t>(*value));
        }
    }

    // True when a row is ready, false when the statement is done.
    [[nodiscard]] Result<bool> step();
    // Steps to the end; gives the number of rows changed.
    [[nodiscard]] Result<std::int64_t> run();
    void reset();

    std::int64_t column_int64(int index) const;
    double column_double(int index) const;
    std::string column_text(int index) const;
    bool column_is_null(int index) const;
    StorageClass column_class(int index) const;
    std::string column_name(int index) const;

private:
    friend class Connection;
    Statement(sqlite3_stmt* statement, sqlite3* connection) : statement_(statement), connection_(connection) {}

    sqlite3_stmt* statement_ = nullptr;
    sqlite3* connection_ = nullptr;
    std::optional<Error> bind_error_;
};

class Connection {
public:
    Connection() = default;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    ~Connection();

    [[nodiscard]] static Result<Connection> open(const std::filesystem::path& path, int flags);

    // Runs a batch of statements (several statements and comments allowed).
    [[nodiscard]] Result<void> exec(std::string_view sql);
    [[nodiscard]] Result<Statement> prepare(std::string_view sql);
    // The first column of the first row of a query without parameters.
    [[nodiscard]] Result<std::int64_t> query_int64(std::string_view sql);
    std::int64_t changes() const;

    sqlite3* handle() const { return connection_; }
    explicit operator bool() const { return connection_ != nullptr; }

private:
    explicit Connection(sqlite3* connection) : connection_(connection) {}
    sqlite3* connection_ = nullptr;
};

// The connection's last error as an Error.
Error last_error(sqlite3* connection, int code, std::string message = {});

// A name from the database (a table name) as a quoted SQL identifier.
std::string quote_identifier(std::string_view name);

}  // namespace vextral::db
