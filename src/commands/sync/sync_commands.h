#pragma once
// The sync-task commands of the auto-sync page: tasks, runs, their history and
// dashboard, and the friend and group sources of the task form. Each writes
// one entry line ("Webui命令: {name}, …") and answers the lower layer's result
// or its error text unchanged.

#include "services/command.h"

namespace vextral::commands::sync {

// -- tasks --
[[nodiscard]] services::CommandResult create_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult list_baidu_sync_tasks(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult get_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult update_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult delete_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult enable_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult duplicate_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult update_baidu_sync_task_order(const common::CommandArgs& args, services::CommandContext& context);

// -- runs --
[[nodiscard]] services::CommandResult stop_baidu_sync_task(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult run_baidu_sync_task_now(const common::CommandArgs& args, services::CommandContext& context);

// -- logs, records, dashboard --
[[nodiscard]] services::CommandResult get_baidu_sync_task_logs(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult clear_baidu_sync_task_logs(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult list_baidu_sync_execution_logs(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult list_baidu_sync_file_records(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult get_baidu_sync_dashboard_stats(const common::CommandArgs& args, services::CommandContext& context);

// -- friend and group sources: one drive request each, no pacing or retry --
[[nodiscard]] services::CommandResult list_baidu_friends(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult list_baidu_friend_sessions(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult list_baidu_groups(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult list_baidu_group_libraries(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult list_baidu_group_files_cmd(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands::sync
