#pragma once
// One log line of a background task, as sent to the interface and stored.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vextral::common {

struct TaskLog {
    std::string task_id;
    std::int64_t timestamp = 0;  // Unix seconds
    std::string level;           // "info", "warning", "error", "success"
    std::string message;
    std::optional<std::string> file_path;
};

// All five keys; an absent file path is null ("batch-log-{}").
nlohmann::ordered_json task_log_json_with_null(const TaskLog& line);
// The key "file_path" left out when there is no path ("task-log-{}", replies).
nlohmann::ordered_json task_log_json(const TaskLog& line);

}  // namespace vextral::common
