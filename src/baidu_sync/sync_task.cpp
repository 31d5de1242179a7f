#include "baidu_sync/sync_task.h"

#include "common/json_cursor.h"
#include "common/json_record_writer.h"

namespace vextral::baidu_sync {
namespace {

// The bridge has parsed the arguments already; written out again (keys in
// ascending order, as the parsed object holds them) they go through the same
// strict reader as stored texts. A command argument's refusal names no line
// or column: the argument is no text the user wrote.
template <typename T>
[[nodiscard]] std::expected<T, std::string> read_argument_record(const nlohmann::json& value) {
    auto text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    common::JsonCursor cursor(text);
    try {
        return common::read_record<T>(cursor);
    } catch (const common::ReadError& error) {
        return std::unexpected(error.message);
    }
}

}  // namespace

std::expected<BaiduSyncTask, std::string> read_sync_task(const nlohmann::json& value) {
    return read_argument_record<BaiduSyncTask>(value);
}

std::expected<CreateBaiduSyncTaskInput, std::string> read_create_input(const nlohmann::json& value) {
    return read_argument_record<CreateBaiduSyncTaskInput>(value);
}

nlohmann::ordered_json sync_task_json(const BaiduSyncTask& task) { return common::to_json_value(task); }

std::string selected_dirs_text(const std::vector<std::string>& dirs) {
    return nlohmann::json(dirs).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vextral::baidu_sync
