/*
 * Turns the arguments of a copy, move or rename into a request for the batch executor and a small
 * JSON config that describes the task. Both go to start_executor_task, which wraps the matching
 * executor method in a task body and hands it to the common frame. Arguments are read and checked
 * before that, so a bad one means no task is started.
 */
#include <fmt/format.h>

#include "batch/executor/batch_executor.h"
#include "batch/record_reader.h"
#include "batch/task_frame.h"
#include "commands/batch/batch_args.h"
#include "commands/batch/batch_commands.h"
#include "net/header_value.h"

// The start commands of batch copy, move and rename: read the arguments, start
// the task in the common frame and answer with its id.

namespace vextral::commands::batch {
namespace {

namespace vb = vextral::batch;

// An error from the options reader is raised as an argument error for "options".
vb::BatchOptions read_options(const CommandArgs& args) {
    return read_record_argument(args, "options", vb::read_batch_options);
}

// Pointer to an executor method for one request type. The request and the method must agree on
// Request, so pairing a MoveRequest with execute_batch_copy does not compile.
template <typename Request>
using ExecutorRun = vb::RunResult<void> (vb::BatchExecutor::*)(const platform::Window&, const std::string&,
                                                                const file_api::Account&, const Request&,
                                                                const runtime::CancellationToken&) const;

// Starts one executor operation in the common frame; its error end writes
// `failure` ("批量复制失败: {}") both to the system log and as the closing line.
template <typename Request>
[[nodiscard]] CommandResult start_executor_task(CommandContext& context, std::string operation_type, nlohmann::json config,
                                  std::string failure, file_api::Account account, Request request,
                                  ExecutorRun<Request> run) {
    // Executor and window are copied out of the context so that the task body holds no reference
    // to it: the body may run after the command has returned.
    auto executor = context.services.batch_executor;
    auto window = context.window;
    vb::BatchTaskSpec spec{std::move(operation_type), std::move(config), failure, failure};
    return vb::start_batch_task(batch_task_services(context), std::move(spec),
                                [executor, window, account = std::move(account), request = std::move(request),
                                 run](const std::string& id, const runtime::CancellationToken& token) {
                                    // The inner parentheses are needed because a call binds
                                    // tighter than the member-pointer operator.
                                    return ((*executor).*run)(window, id, account, request, token);
                                });
}

}  // namespace

CommandResult batch_copy_files(const CommandArgs& args, CommandContext& context) {
    auto account = read_drive_account(args);
    // Braced initialisers are evaluated from left to right, so with several bad arguments the
    // first in this order is reported. Fields must follow the order of CopyRequest.
    vb::CopyRequest request{path_list_argument(args, "sourcePaths"), path_list_argument(args, "targetDirs"),
                            read_options(args), args.text("conflictAction")};
    // Built before the request is moved into the task, since it reads from it. The source paths
    // are stored only as a count: copying 3 paths to 2 folders records 3 and both folder names.
    nlohmann::json config = {{"conflict_action", request.conflict_action},
                             {"source_count", request.source_paths.size()},
                             {"target_dirs", request.target_dirs}};
    return start_executor_task(context, "copy", std::move(config), "批量复制失败: {}", std::move(account),
                               std::move(request), &vb::BatchExecutor::execute_batch_copy);
}

CommandResult batch_move_files(const CommandArgs& args, CommandContext& context) {
    auto account = read_drive_account(args);
    // The single target goes through path_argument, which applies the same length limit and
    // control-character rule as for the items of a list.
    vb::MoveRequest request{path_list_argument(args, "sourcePaths"), path_argument(args, "targetDir"), read_options(args),
                            args.text("conflictAction")};
    nlohmann::json config = {{"conflict_action", request.conflict_action},
                             {"source_count", request.source_paths.size()},
                             {"target_dir", request.target_dir}};
    return start_executor_task(context, "move", std::move(config), "批量移动失败: {}", std::move(account),
                               std::move(request), &vb::BatchExecutor::execute_batch_move);
}

CommandResult batch_rename_files(const CommandArgs& args, CommandContext& context) {
    auto account = read_drive_account(args);
    auto sources = path_list_argument(args, "sourcePaths");
    // Rules are read before the options, so an error in the rules is reported first.
    auto rules = read_record_argument(args, "rules", vb::read_rename_rules);
    // A pattern that does not compile would leave every name unchanged and the
    // run would pass for a success: it is refused before anything starts.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        // The message counts rules from 1, so a bad pattern in rules[0] is reported as rule 1. The
        // first bad rule ends the command.
        if (auto error = vb::regex_rule_error(rules[i])) {
            return services::command_error(fmt::format("规则{}的正则表达式无效: {}", i + 1, *error));
        }
    }
    vb::RenameRequest request{std::move(sources), std::move(rules), read_options(args)};
    // Sizes are taken from the request because the local lists were moved into it above.
    nlohmann::json config = {{"rules_count", request.rules.size()}, {"source_count", request.source_paths.size()}};
    return start_executor_task(context, "rename", std::move(config), "批量重命名失败: {}", std::move(account),
                               std::move(request), &vb::BatchExecutor::execute_batch_rename);
}

}  // namespace vextral::commands::batch
