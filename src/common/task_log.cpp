/*
 * Converts a log line to ordered JSON in two forms that differ only in how they treat a missing
 * file path.
 */
#include "common/task_log.h"

namespace vextral::common {

namespace {
// Holds the four keys common to both forms, so file_path is appended last in each.
nlohmann::ordered_json head(const TaskLog& line) {
    return {{"task_id", line.task_id}, {"timestamp", line.timestamp}, {"level", line.level}, {"message", line.message}};
}
}  // namespace

nlohmann::ordered_json task_log_json_with_null(const TaskLog& line) {
    auto json = head(line);
    json["file_path"] = line.file_path ? nlohmann::ordered_json(*line.file_path) : nlohmann::ordered_json(nullptr);
    return json;
}

nlohmann::ordered_json task_log_json(const TaskLog& line) {
    auto json = head(line);
    if (line.file_path) json["file_path"] = *line.file_path;
    return json;
}

}  // namespace vextral::common
