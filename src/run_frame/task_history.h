#pragma once
// The run history and the log lines of background tasks: one connection to the
// application database behind one lock, and fixed statements with bound values.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_frame/task_progress.h"
#include "common/task_log.h"
#include "db/sqlite.h"
#include "runtime/clock.h"

namespace vextral::run_frame {

struct TaskExecutionHistory {
    std::int64_t id = 0;
    std::string task_id;
    std::string task_type;
    std::string operation_type;
    std::string status;
    std::string config_json;
    std::optional<std::string> result_json;
    std::optional<std::string> error_message;
    std::int64_t created_at = 0;
    std::optional<std::int64_t> finished_at;
    std::optional<std::int64_t> duration_ms;
};

// The eleven keys in field order; absent values as null.
nlohmann::ordered_json task_history_json(const TaskExecutionHistory& row);

template <typename T>
using DbResult = std::expected<T, std::string>;

class TaskHistoryDb {
public:
    // Opens vextral.db in `data_dir`; the tables must exist already.
    [[nodiscard]] static DbResult<std::shared_ptr<TaskHistoryDb>> create(const std::filesystem::path& data_dir,
                                                           std::shared_ptr<runtime::Clock> clock = runtime::system_clock());
    TaskHistoryDb(db::Connection connection, std::shared_ptr<runtime::Clock> clock);
    TaskHistoryDb(const TaskHistoryDb&) = delete;
    TaskHistoryDb& operator=(const TaskHistoryDb&) = delete;

    [[nodiscard]] DbResult<void> insert_running(const std::string& task_id, const std::string& task_type,
                                  const std::string& operation_type, const std::string& config_json);
    [[nodiscard]] DbResult<void> finish(const std::string& task_id, RunStatus status,
                          const std::optional<std::string>& result_json, const std::optional<std::string>& error_message);
    [[nodiscard]] DbResult<void> insert_log(const std::string& task_type, const std::string& task_id, std::int64_t timestamp,
                              const std::string& level, const std::string& message,
                              const std::optional<std::string>& file_path);
    // Oldest first, in the order written; 200 lines when no limit, all when negative.
    [[nodiscard]] DbResult<std::vector<common::TaskLog>> get_logs(const std::string& task_type, const std::string& task_id,
                                            std::optional<std::int32_t> limit);
    // The latest `limit` lines (200 when none, all when negative), still oldest first;
    // with `skip_newest`, the lines before the newest `skip_newest` (a long log read back a page at a time).
    [[nodiscard]] DbResult<std::vector<common::TaskLog>> get_latest_logs(const std::string& task_type, const std::string& task_id,
                                                           std::optional<std::int32_t> limit,
                                                           std::int64_t skip_newest = 0);
    [[nodiscard]] DbResult<void> clear_logs(const std::string& task_type, const std::string& task_id);
    [[nodiscard]] DbResult<std::optional<std::string>> latest_task_id(const std::string& task_type, const std::string& operation_type);
    // Newest first; 50 rows when no limit, all when negative; `offset` newest rows skipped.
    [[nodiscard]] DbResult<std::vector<TaskExecutionHistory>> list_history(const std::string& task_type,
                                                             const std::optional<std::string>& operation_type,
                                                             std::optional<std::int64_t> limit,
                                                             std::int64_t offset = 0);
    [[nodiscard]] DbResult<std::optional<TaskExecutionHistory>> get_history(const std::string& task_id);
    // Rows still "running" belong to a process that has ended: they are closed
    // as failed with `error_message`. Returns how many were closed.
    [[nodiscard]] DbResult<int> close_abandoned(const std::string& error_message);

    // The counts a running task reported last, held in memory until its row is
    // finished, so the finished row can tell what the run did.
    void note_counts(const std::string& task_id, const BatchCounters& counters);
    std::optional<BatchCounters> take_counts(const std::string& task_id);

private:
    std::mutex counts_mutex_;
    std::map<std::string, BatchCounters> counts_;
    std::mutex mutex_;
    db::Connection db_;
    std::shared_ptr<runtime::Clock> clock_;
};

}  // namespace vextral::run_frame
