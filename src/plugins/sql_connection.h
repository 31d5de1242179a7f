#pragma once
// One SQLite connection of the page's SQL access, used by one caller at a time.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/clock.h"

struct sqlite3;

namespace vextral::plugins {

// The page may read and write the tables; it may not reach native code
// (extensions, the FTS3 tokenizer pointer), other files, the schema's raw
// text or virtual tables, and no statement may run longer than this.
inline constexpr std::chrono::seconds kSqlStatementLimit{10};
// Nor may one text or blob be longer than this, nor the rows of one answer
// take more than about this much as JSON: the answer is built in memory.
inline constexpr int kSqlValueMegabytes = 4;
inline constexpr std::size_t kSqlAnswerMegabytes = 16;

class SqlConnection {
public:
    // Opens an existing database file: mode 0600, write-ahead log, 5000 ms
    // busy timeout, defensive settings, and statements timed by `clock`.
    [[nodiscard]] static std::expected<std::unique_ptr<SqlConnection>, std::string> open(const std::filesystem::path& path,
                                                                           std::shared_ptr<runtime::Clock> clock);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Runs every statement of `query`; answers [rowsAffected, lastInsertId].
    [[nodiscard]] std::expected<nlohmann::ordered_json, std::string> execute(const std::string& query, const nlohmann::json& values);
    // Runs one statement; answers its rows as objects (column name → value).
    [[nodiscard]] std::expected<nlohmann::ordered_json, std::string> select(const std::string& query, const nlohmann::json& values);

    // Ends the statement running now, and every later one (used at exit).
    // Safe from any thread while another one runs a statement.
    void interrupt();

private:
    SqlConnection(sqlite3* db, std::shared_ptr<runtime::Clock> clock) : db_(db), clock_(std::move(clock)) {}
    static int on_progress(void* self);
    // Starts the time limit of the statement about to run.
    void start_limit();
    std::string error_text() const;

    std::mutex mutex_;
    sqlite3* db_;
    std::shared_ptr<runtime::Clock> clock_;
    runtime::Clock::TimePoint deadline_{};
    bool timed_out_ = false;
    std::atomic<bool> interrupted_{false};
};

}  // namespace vextral::plugins
