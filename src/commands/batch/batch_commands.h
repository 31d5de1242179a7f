/*
 * Declares the batch command handlers, which share one signature: arguments and context in, a
 * result or a command error out. Copy, move and rename answer with a task id while the work goes
 * on in the common task frame, so their result tells only whether the task started.
 */
#pragma once
// The commands of batch tasks: starting, stopping and listing them, their
// history and stored logs, and conflict answers.

#include "services/command.h"

namespace vextral::commands::batch {

using common::CommandArgs;
using services::CommandContext;
using services::CommandResult;

[[nodiscard]] CommandResult batch_copy_files(const CommandArgs& args, CommandContext& context);
// Takes a single "targetDir", whereas the copy command takes the list "targetDirs".
[[nodiscard]] CommandResult batch_move_files(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult batch_rename_files(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult batch_baidu_transfer_save(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult batch_smart_link_transfer(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult stop_batch_task(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult list_batch_tasks(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult resolve_batch_conflicts(const CommandArgs& args, CommandContext& context);

// This command and the four below it work on the history store, and return an error with their own
// prefix while that store has not been built.
[[nodiscard]] CommandResult get_batch_history(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult get_batch_history_detail(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult get_batch_task_logs(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult clear_batch_task_logs(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult get_latest_batch_task_id(const CommandArgs& args, CommandContext& context);

}  // namespace vextral::commands::batch
