#include "batch/executor/batch_executor.h"

#include "batch/account_run.h"
#include "run_frame/task_events.h"

namespace vextral::batch {

BatchExecutor::BatchExecutor(Parts parts) : parts_(std::move(parts)) {}

BatchRun BatchExecutor::start_run(const platform::Window& window, const std::string& task_id,
                                  const file_api::Account& account, const runtime::CancellationToken& token) const {
    const ExecutorParts parts{parts_.client, parts_.config, parts_.rate_limiter, parts_.history_db, parts_.clock,
                              parts_.find_uk};
    return BatchRun{start_account_run(parts, window, task_id, account, token, {}, run_frame::kExecutorLogTarget)};
}

RunResult<void> BatchExecutor::execute_batch_copy(const platform::Window& window, const std::string& task_id,
                                                  const file_api::Account& account, const CopyRequest& request,
                                                  const runtime::CancellationToken& token) const {
    auto run = start_run(window, task_id, account, token);
    return run_batch_copy(run, request);
}

RunResult<void> BatchExecutor::execute_batch_move(const platform::Window& window, const std::string& task_id,
                                                  const file_api::Account& account, const MoveRequest& request,
                                                  const runtime::CancellationToken& token) const {
    auto run = start_run(window, task_id, account, token);
    return run_batch_move(run, request);
}

RunResult<void> BatchExecutor::execute_batch_rename(const platform::Window& window, const std::string& task_id,
                                                    const file_api::Account& account, const RenameRequest& request,
                                                    const runtime::CancellationToken& token) const {
    auto run = start_run(window, task_id, account, token);
    return run_batch_rename(run, request);
}

}  // namespace vextral::batch
