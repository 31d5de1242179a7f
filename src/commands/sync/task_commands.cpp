// Creating, reading, editing, ordering, copying, enabling and deleting sync tasks.
#include "baidu_sync/scheduler.h"
#include "baidu_sync/sync_db.h"
#include "baidu_sync/task_checks.h"
#include "batch/record_reader.h"
#include "commands/sync/sync_commands.h"
#include "commands/sync/sync_command_parts.h"
#include "common/json_record_writer.h"
#include "platform/logging.h"

namespace vextral::commands::sync {
using namespace baidu_sync;

// The steps run from cheap to costly: read the record, check it by itself against the clock,
// compare its target with the stored tasks, and only then write. Each refusal returns at once, so
// nothing is stored unless every check has passed.
services::CommandResult create_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context) {
    auto input = record_argument(args, "input", read_create_input);
    logging::info(kTarget, "Webui命令: create_baidu_sync_task, name={}", input.name);
    // The current time comes from the services' clock and not from the system directly, so the
    // check follows whatever clock the application was set up with.
    if (auto checked = check_new_task(input, context.services.clock->unix_seconds()); !checked) {
        return services::command_error(checked.error());
    }
    if (auto apart = check_apart_from_stored(context, TargetClaim::of(input)); !apart) {
        return services::command_error(apart.error());
    }
    // The caller gets the new task's id as a JSON string, not the stored task.
    return answer(store_of(context).create_task(input), [](const std::string& id) { return id; });
}

services::CommandResult list_baidu_sync_tasks(const common::CommandArgs& args, services::CommandContext& context) {
    // An absent type stays an empty optional, the same value the overlap check passes when it
    // reads the stored tasks.
    auto sync_type = args.optional_text("syncType");
    logging::info(kTarget, "Webui命令: list_baidu_sync_tasks, sync_type={}", common::debug_text(sync_type));
    return answer(store_of(context).list_tasks(sync_type), [](const std::vector<BaiduSyncTask>& tasks) {
        auto list = nlohmann::ordered_json::array();
        for (const auto& task : tasks) list.push_back(sync_task_json(task));
        return list;
    });
}

services::CommandResult get_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context) {
    auto id = args.text("id");
    logging::info(kTarget, "Webui命令: get_baidu_sync_task, id={}", id);
    return answer(store_of(context).get_task(id), [](const std::optional<BaiduSyncTask>& task) {
        // A task that does not exist is a successful answer of JSON null; only a failed read
        // becomes an error. Callers must therefore test for null before using the fields.
        return task ? sync_task_json(*task) : nlohmann::ordered_json(nullptr);
    });
}

// Takes a whole task record, not a set of changes, and runs it through the same order of checks as
// creating.
services::CommandResult update_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context) {
    auto task = record_argument(args, "task", read_sync_task);
    logging::info(kTarget, "Webui命令: update_baidu_sync_task, id={}", task.id);
    if (auto checked = check_task_edit(task, context.services.clock->unix_seconds()); !checked) {
        return services::command_error(checked.error());
    }
    // The claim carries the task's own id, which lets the comparison tell the stored row being
    // edited from the other tasks. Without it an edit could be refused for overlapping with
    // itself; the copy check clears the id to get exactly that effect.
    if (auto apart = check_apart_from_stored(context, TargetClaim::of(task)); !apart) {
        return services::command_error(apart.error());
    }
    return answer_null(store_of(context).update_task(task));
}

services::CommandResult delete_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context) {
    auto id = args.text("id");
    logging::info(kTarget, "Webui命令: delete_baidu_sync_task, id={}", id);
    auto& scheduler = scheduler_of(context);
    // A failed stop is only logged and the deletion is still requested. The command's answer comes
    // from the second call alone, so the caller does not see the stop's error text.
    if (auto stopped = scheduler.stop_task(id); !stopped) {
        logging::warn(kTarget, "停止任务失败 (id={}): {}", id, stopped.error());
    }
    // A run still going would write rows for a task that no longer exists.
    return answer_null(scheduler.delete_task_when_stopped(id));
}

services::CommandResult enable_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context) {
    auto id = args.text("id");
    logging::info(kTarget, "Webui命令: enable_baidu_sync_task, id={}", id);
    // This has to come before the write, since enabling is the moment a task's target starts to
    // matter to others. For an unknown id the check passes and the store's own reply is returned.
    if (auto apart = check_enabling(context, id); !apart) return services::command_error(apart.error());
    return answer_null(store_of(context).enable_task(id));
}

services::CommandResult duplicate_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context) {
    auto id = args.text("id");
    logging::info(kTarget, "Webui命令: duplicate_baidu_sync_task, id={}", id);
    // The copy writes where the task does: a mirror task's copy would overlap it.
    if (auto apart = check_copy_apart(context, id); !apart) return services::command_error(apart.error());
    // The store makes the copy from the id alone, and the answer is the id of the new task, not of
    // the one copied.
    return answer(store_of(context).duplicate_task(id), [](const std::string& copy) { return copy; });
}

services::CommandResult update_baidu_sync_task_order(const common::CommandArgs& args, services::CommandContext& context) {
    // Declared outside the try block so that the list outlives it; only the reading is guarded.
    std::vector<std::string> ids;
    try {
        ids = batch::read_text_list(args.raw("ids"));
    } catch (const batch::RecordError& e) {
        // The list reader reports trouble with its own exception type. Rethrowing it as an
        // argument error ties the message to `ids`, the form in which the other commands here
        // refuse a bad argument.
        throw common::ArgumentError("ids", e.what());
    }
    logging::info(kTarget, "Webui命令: update_baidu_sync_task_order, count={}", ids.size());
    return answer_null(store_of(context).update_task_order(ids));
}

}  // namespace vextral::commands::sync
