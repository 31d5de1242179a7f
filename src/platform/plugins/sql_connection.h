#pragma once
// One SQLite connection of the page's SQL access, used by one caller at a time.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace vextral::platform {

class SqlConnection {
public:
    // Opens an existing database file: mode 0600, write-ahead log, 5000 ms busy timeout.
    static std::expected<std::unique_ptr<SqlConnection>, std::string> open(const std::filesystem::path& path);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Runs every statement of `query`; answers [rowsAffected, lastInsertId].
    std::expected<nlohmann::ordered_json, std::string> execute(const std::string& query, const nlohmann::json& values);
    // Runs one statement; answers its rows as objects (column name → value).
    std::expected<nlohmann::ordered_json, std::string> select(const std::string& query, const nlohmann::json& values);

private:
    explicit SqlConnection(sqlite3* db) : db_(db) {}

    std::mutex mutex_;
    sqlite3* db_;
};

}  // namespace vextral::platform
