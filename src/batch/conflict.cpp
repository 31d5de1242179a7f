/*
 * Passes the user's answer to name collisions to the promise kept under a task id, and reads such
 * answers from JSON. resolve takes the promise out of the map before fulfilling it, so an entry
 * can be answered once.
 */
#include "batch/conflict.h"

#include <fmt/format.h>

#include "common/command_args.h"
#include "batch/record_reader.h"

namespace vextral::batch {

std::expected<void, std::string> ConflictManager::resolve(const std::string& task_id,
                                                          std::vector<FileConflict> conflicts) {
    std::promise<std::vector<FileConflict>> channel;
    {
        // Lookup, move and erase share one lock, so of two answers for the same task only one
        // finds the entry. The lock is gone before set_value wakes a waiter.
        std::lock_guard lock(mutex_);
        auto it = pending_.find(task_id);
        if (it == pending_.end()) return std::unexpected(fmt::format("未找到等待解决的冲突任务: {}", task_id));
        channel = std::move(it->second);
        pending_.erase(it);
    }
    try {
        // set_value throws when the promise already holds a result or has no shared state; that
        // becomes an error text.
        channel.set_value(std::move(conflicts));
    } catch (const std::future_error&) {
        return std::unexpected(std::string("发送冲突解决失败"));
    }
    return {};
}

std::expected<FileConflict, std::string> read_file_conflict(const nlohmann::json& value) {
    return read_record<FileConflict>(value, "FileConflict", 3, [](const RecordFields& fields) {
        return FileConflict{fields.text("source_path", 0), fields.text("target_path", 1), fields.text("action", 2)};
    });
}

std::expected<ConflictResolution, std::string> read_conflict_resolution(const nlohmann::json& value) {
    using Read = std::expected<ConflictResolution, std::string>;
    return read_record<ConflictResolution>(value, "ConflictResolution", 1, [](const RecordFields& fields) -> Read {
        const auto& list = fields.require("conflicts", 0);
        if (!list.is_array()) throw RecordError(common::invalid_type(list, "a sequence"));
        ConflictResolution resolution;
        for (const auto& element : list) {
            auto conflict = read_file_conflict(element);
            // The first unreadable element fails the whole list with its own error text.
            if (!conflict) return std::unexpected(std::move(conflict.error()));
            resolution.conflicts.push_back(std::move(*conflict));
        }
        return resolution;
    });
}

}  // namespace vextral::batch
