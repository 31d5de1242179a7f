// Stopping a task and running one at once, outside its schedule.
#include "baidu_sync/scheduler.h"
#include "commands/sync/sync_command_parts.h"
#include "commands/sync/sync_commands.h"
#include "platform/logging.h"

namespace vextral::commands::sync {

services::CommandResult stop_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context) {
    auto id = args.text("id");
    logging::info(kTarget, "Webui命令: stop_baidu_sync_task, id={}", id);
    return answer_null(scheduler_of(context).stop_task(id));
}

services::CommandResult run_baidu_sync_task_now(const common::CommandArgs& args, services::CommandContext& context) {
    auto id = args.text("id");
    logging::info(kTarget, "Webui命令: run_baidu_sync_task_now, id={}", id);
    // Running at once enables the task, so it is refused where enabling is.
    if (auto apart = check_enabling(context, id); !apart) return services::command_error(apart.error());
    return answer(scheduler_of(context).run_task_now(id), [](const std::string& started) { return started; });
}

}  // namespace vextral::commands::sync
