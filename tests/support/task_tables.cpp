#include "support/task_tables.h"

#include <sqlite3.h>

#include <stdexcept>

namespace vextral::testing {

void create_task_tables(const std::filesystem::path& data_dir) {
    sqlite3* db = nullptr;
    if (sqlite3_open((data_dir / "vextral.db").c_str(), &db) != SQLITE_OK) throw std::runtime_error("open failed");
    const char* sql = R"(
        CREATE TABLE IF NOT EXISTS baidu_task_execution_history (
            id INTEGER PRIMARY KEY AUTOINCREMENT, task_id TEXT NOT NULL UNIQUE, task_type TEXT NOT NULL,
            operation_type TEXT NOT NULL, status TEXT NOT NULL, config_json TEXT NOT NULL, result_json TEXT,
            error_message TEXT, created_at INTEGER NOT NULL, finished_at INTEGER, duration_ms INTEGER);
        CREATE TABLE IF NOT EXISTS baidu_task_logs (
            id INTEGER PRIMARY KEY AUTOINCREMENT, task_type TEXT NOT NULL, task_id TEXT NOT NULL,
            timestamp INTEGER NOT NULL, level TEXT NOT NULL, message TEXT NOT NULL, file_path TEXT);
    )";
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("schema failed");
}

}  // namespace vextral::testing
