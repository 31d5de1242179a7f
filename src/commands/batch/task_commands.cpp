/*
 * Cancels and lists tasks through the batch registry and passes conflict answers to the conflict
 * manager, with the task id as the link between them.
 */
#include <fmt/format.h>

#include "batch/conflict.h"
#include "commands/batch/batch_args.h"
#include "commands/batch/batch_commands.h"
#include "platform/logging.h"

namespace vextral::commands::batch {

CommandResult stop_batch_task(const CommandArgs& args, CommandContext& context) {
    auto task_id = args.text("taskId");
    // An unknown id and a finished task both give false here, so one message covers both.
    if (!context.services.batch_registry->cancel(task_id)) {
        return services::command_error(fmt::format("任务不存在或已完成: {}", task_id));
    }
    logging::info("vextral::commands::batch", "已取消批量任务: {}", task_id);
    return nullptr;
}

CommandResult list_batch_tasks(const CommandArgs&, CommandContext& context) {
    // Starts as an array so that an empty registry answers [] and not null.
    auto ids = nlohmann::ordered_json::array();
    for (auto& id : context.services.batch_registry->list()) ids.push_back(std::move(id));
    return ids;
}

CommandResult resolve_batch_conflicts(const CommandArgs& args, CommandContext& context) {
    auto task_id = args.text("taskId");
    // Read before the manager is called, so a malformed resolution changes nothing there.
    auto resolution = read_record_argument(args, "resolution", vextral::batch::read_conflict_resolution);
    auto resolved = context.services.conflict_manager->resolve(task_id, std::move(resolution.conflicts));
    if (!resolved) return services::command_error(resolved.error());
    return nullptr;
}

}  // namespace vextral::commands::batch
