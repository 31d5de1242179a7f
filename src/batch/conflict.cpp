#include "batch/conflict.h"

#include <fmt/format.h>

#include "common/command_args.h"
#include "batch/record_reader.h"

namespace vextral::batch {

std::expected<void, std::string> ConflictManager::resolve(const std::string& task_id,
                                                          std::vector<FileConflict> conflicts) {
    std::promise<std::vector<FileConflict>> channel;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(task_id);
        if (it == pending_.end()) return std::unexpected(fmt::format("未找到等待解决的冲突任务: {}", task_id));
        channel = std::move(it->second);
        pending_.erase(it);
    }
    try {
        channel.set_value(std::move(conflicts));
    } catch (const std::future_error&) {
        return std::unexpected(std::string("发送冲突解决失败"));
    }
    return {};
}

namespace {
FileConflict read_conflict_fields(const nlohmann::json& value) {
    RecordFields fields(value, "FileConflict", 3);
    return {fields.text("source_path", 0), fields.text("target_path", 1), fields.text("action", 2)};
}
}  // namespace

std::expected<FileConflict, std::string> read_file_conflict(const nlohmann::json& value) {
    try {
        return read_conflict_fields(value);
    } catch (const RecordError& e) {
        return std::unexpected(e.what());
    }
}

std::expected<ConflictResolution, std::string> read_conflict_resolution(const nlohmann::json& value) {
    try {
        RecordFields fields(value, "ConflictResolution", 1);
        const auto& list = fields.require("conflicts", 0);
        if (!list.is_array()) throw RecordError(common::invalid_type(list, "a sequence"));
        ConflictResolution resolution;
        for (const auto& element : list) resolution.conflicts.push_back(read_conflict_fields(element));
        return resolution;
    } catch (const RecordError& e) {
        return std::unexpected(e.what());
    }
}

}  // namespace vextral::batch
