/*
 * Gives the sync commands their store and scheduler, and decides whether a task's target may stand
 * beside the stored ones. The three checks end in the same comparison: enabling and copying first
 * load the task by id and build its claim, while creating and editing bring their own. An empty
 * result means go ahead; an error is text for the caller.
 */
#include "commands/sync/sync_command_parts.h"

#include "baidu_sync/sync_db.h"
#include "baidu_sync/task_checks.h"

namespace vextral::commands::sync {

baidu_sync::BaiduSyncDb& store_of(services::CommandContext& context) { return *context.services.sync_db; }
baidu_sync::BaiduSyncScheduler& scheduler_of(services::CommandContext& context) { return *context.services.sync_scheduler; }

std::expected<void, std::string> check_apart_from_stored(services::CommandContext& context,
                                                         const baidu_sync::TargetClaim& claim) {
    // No sync type is given, so the claim is not compared within one type only.
    auto stored = store_of(context).list_tasks(std::nullopt);
    if (!stored) return std::unexpected(std::move(stored.error()));
    return baidu_sync::check_targets_apart(claim, *stored);
}

std::expected<void, std::string> check_enabling(services::CommandContext& context, const std::string& id) {
    auto task = store_of(context).get_task(id);
    if (!task) return std::unexpected(std::move(task.error()));
    // Two layers: the outer one failed if the read failed, the inner one is empty if no task has
    // this id.
    if (!*task) return {};
    return check_apart_from_stored(context, baidu_sync::TargetClaim::of(**task));
}

std::expected<void, std::string> check_copy_apart(services::CommandContext& context, const std::string& id) {
    auto task = store_of(context).get_task(id);
    if (!task) return std::unexpected(std::move(task.error()));
    if (!*task) return {};
    auto copy = baidu_sync::TargetClaim::of(**task);
    copy.task_id = {};  // not stored yet: the task itself is another
    return check_apart_from_stored(context, copy);
}

}  // namespace vextral::commands::sync
