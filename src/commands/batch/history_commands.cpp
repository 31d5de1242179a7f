#include <algorithm>

#include <fmt/format.h>

#include "commands/batch/batch_args.h"
#include "commands/batch/batch_commands.h"

namespace vextral::commands::batch {
namespace {

// The store, or the error text when start-up has not built it.
template <typename Call>
[[nodiscard]] CommandResult with_store(CommandContext& context, std::string_view error_prefix, Call call) {
    auto& store = context.services.history_db;
    if (!store) return services::command_error(fmt::format("{}{}", error_prefix, "历史数据库未初始化"));
    auto result = call(*store);
    if (!result) return services::command_error(fmt::format("{}{}", error_prefix, result.error()));
    return *result;
}

template <typename Row, typename ToJson>
nlohmann::ordered_json json_array(const std::vector<Row>& rows, ToJson to_json) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& row : rows) array.push_back(to_json(row));
    return array;
}

using vextral::run_frame::DbResult;
using vextral::run_frame::TaskHistoryDb;
using Json = nlohmann::ordered_json;

}  // namespace

CommandResult get_batch_history(const CommandArgs& args, CommandContext& context) {
    // One answer holds whole rows: a negative limit takes the store's
    // default, a huge one the most a page shows.
    constexpr std::int64_t kMostRows = 1000;
    auto limit = args.optional_i64("limit");
    if (limit && *limit < 0) limit.reset();
    if (limit) limit = std::min(*limit, kMostRows);
    // A tab's history asks for its own operation, a page after another; without one, every operation mixed.
    auto operation_type = args.optional_text("operationType");
    auto offset = args.optional_i64("offset").value_or(0);
    return with_store(context, "获取批量历史失败: ", [&](TaskHistoryDb& store) -> DbResult<Json> {
        auto rows = store.list_history("batch", operation_type, limit, offset);
        if (!rows) return std::unexpected(rows.error());
        return json_array(*rows, vextral::run_frame::task_history_json);
    });
}

CommandResult get_batch_history_detail(const CommandArgs& args, CommandContext& context) {
    auto task_id = args.text("taskId");
    return with_store(context, "获取历史详情失败: ", [&](TaskHistoryDb& store) -> DbResult<Json> {
        auto row = store.get_history(task_id);
        if (!row) return std::unexpected(row.error());
        return *row ? vextral::run_frame::task_history_json(**row) : Json(nullptr);
    });
}

CommandResult get_batch_task_logs(const CommandArgs& args, CommandContext& context) {
    auto task_id = args.text("taskId");
    auto limit = optional_i32_argument(args, "limit");
    // A run's log read from its end (its summary and late failures first), a
    // page further back each time by `skipNewest`; otherwise from its start.
    auto from_end = args.optional_boolean("fromEnd").value_or(false);
    auto skip_newest = args.optional_i64("skipNewest").value_or(0);
    return with_store(context, "获取任务日志失败: ", [&](TaskHistoryDb& store) -> DbResult<Json> {
        auto lines = from_end ? store.get_latest_logs("batch", task_id, limit, skip_newest)
                              : store.get_logs("batch", task_id, limit);
        if (!lines) return std::unexpected(lines.error());
        return json_array(*lines, common::task_log_json);
    });
}

CommandResult clear_batch_task_logs(const CommandArgs& args, CommandContext& context) {
    auto task_id = args.text("taskId");
    return with_store(context, "清空任务日志失败: ", [&](TaskHistoryDb& store) -> DbResult<Json> {
        auto cleared = store.clear_logs("batch", task_id);
        if (!cleared) return std::unexpected(cleared.error());
        return Json(nullptr);
    });
}

CommandResult get_latest_batch_task_id(const CommandArgs& args, CommandContext& context) {
    auto operation_type = args.text("operationType");
    return with_store(context, "获取最近任务ID失败: ", [&](TaskHistoryDb& store) -> DbResult<Json> {
        auto id = store.latest_task_id("batch", operation_type);
        if (!id) return std::unexpected(id.error());
        return *id ? Json(**id) : Json(nullptr);
    });
}

}  // namespace vextral::commands::batch
