#pragma once
// Name collisions reported by the drive, and the one place where a running
// task could be handed the user's answer to them.

#include <expected>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vextral::batch {

struct FileConflict {
    std::string source_path;
    std::string target_path;
    std::string action;
};

struct ConflictResolution {
    std::vector<FileConflict> conflicts;
};

// Task id -> the sending end of a one-shot channel. Nothing registers a waiter
// today, so every resolve answers that no task is waiting.
class ConflictManager {
public:
    [[nodiscard]] std::expected<void, std::string> resolve(const std::string& task_id, std::vector<FileConflict> conflicts);

private:
    std::mutex mutex_;
    std::map<std::string, std::promise<std::vector<FileConflict>>> pending_;
};

[[nodiscard]] std::expected<FileConflict, std::string> read_file_conflict(const nlohmann::json& value);
[[nodiscard]] std::expected<ConflictResolution, std::string> read_conflict_resolution(const nlohmann::json& value);

}  // namespace vextral::batch
