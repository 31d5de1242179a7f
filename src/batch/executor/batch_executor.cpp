#include "batch/executor/batch_executor.h"

#include "batch/account_run.h"
#include "batch/task_events.h"

namespace vextral::batch {

BatchExecutor::BatchExecutor(Parts parts) : parts_(std::move(parts)) {}

BatchRun BatchExecutor::start_run(const platform::Window& window, const std::string& task_id,
                                  const DriveAccount& account, const runtime::CancellationToken& token) const {
    const ExecutorParts parts{parts_.client, parts_.config, parts_.rate_limiter, parts_.history_db, parts_.clock,
                              parts_.find_uk};
    return BatchRun{start_account_run(parts, window, task_id, account, token, {}, kExecutorLogTarget)};
}

std::vector<FileConflict> collect_task_conflicts(const std::vector<file_api::TaskListItem>& list) {
    std::vector<FileConflict> conflicts;
    for (const auto& item : list) {
        if (item.error_code == -8) conflicts.push_back({item.from, item.to, "skip"});
    }
    return conflicts;
}

}  // namespace vextral::batch
