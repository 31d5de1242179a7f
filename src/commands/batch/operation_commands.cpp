#include "batch/executor/batch_executor.h"
#include "batch/task_frame.h"
#include "commands/batch/batch_args.h"
#include "commands/batch/batch_commands.h"

// The start commands of batch copy, move and rename: read the arguments, start
// the task in the common frame and answer with its id.

namespace vextral::commands::batch {
namespace {

namespace vb = vextral::batch;

vb::BatchTaskServices task_services(CommandContext& context) {
    auto& services = context.services;
    return {context.window, services.history_db, services.batch_registry, services.clock};
}

vb::DriveAccount read_account(const CommandArgs& args) {
    return {args.text("bduss"), args.text("stoken"), args.text("bdstoken")};
}

vb::BatchOptions read_options(const CommandArgs& args) {
    return read_record_argument(args, "options", vb::read_batch_options);
}

}  // namespace

CommandResult batch_copy_files(const CommandArgs& args, CommandContext& context) {
    auto account = read_account(args);
    vb::CopyRequest request{text_list_argument(args, "sourcePaths"), text_list_argument(args, "targetDirs"),
                            read_options(args), args.text("conflictAction")};
    nlohmann::json config = {{"conflict_action", request.conflict_action},
                             {"source_count", request.source_paths.size()},
                             {"target_dirs", request.target_dirs}};
    auto executor = context.services.batch_executor;
    auto window = context.window;
    return vb::start_batch_task(task_services(context), {"copy", std::move(config), "批量复制失败: {}", "批量复制失败: {}"},
                                [executor, window, account, request](const std::string& id, const runtime::CancellationToken& token) {
                                    return executor->execute_batch_copy(window, id, account, request, token);
                                });
}

CommandResult batch_move_files(const CommandArgs& args, CommandContext& context) {
    auto account = read_account(args);
    vb::MoveRequest request{text_list_argument(args, "sourcePaths"), args.text("targetDir"), read_options(args),
                            args.text("conflictAction")};
    nlohmann::json config = {{"conflict_action", request.conflict_action},
                             {"source_count", request.source_paths.size()},
                             {"target_dir", request.target_dir}};
    auto executor = context.services.batch_executor;
    auto window = context.window;
    return vb::start_batch_task(task_services(context), {"move", std::move(config), "批量移动失败: {}", "批量移动失败: {}"},
                                [executor, window, account, request](const std::string& id, const runtime::CancellationToken& token) {
                                    return executor->execute_batch_move(window, id, account, request, token);
                                });
}

CommandResult batch_rename_files(const CommandArgs& args, CommandContext& context) {
    auto account = read_account(args);
    auto sources = text_list_argument(args, "sourcePaths");
    auto rules = read_record_argument(args, "rules", vb::read_rename_rules);
    vb::RenameRequest request{std::move(sources), std::move(rules), read_options(args)};
    nlohmann::json config = {{"rules_count", request.rules.size()}, {"source_count", request.source_paths.size()}};
    auto executor = context.services.batch_executor;
    auto window = context.window;
    return vb::start_batch_task(task_services(context),
                                {"rename", std::move(config), "批量重命名失败: {}", "批量重命名失败: {}"},
                                [executor, window, account, request](const std::string& id, const runtime::CancellationToken& token) {
                                    return executor->execute_batch_rename(window, id, account, request, token);
                                });
}

}  // namespace vextral::commands::batch
