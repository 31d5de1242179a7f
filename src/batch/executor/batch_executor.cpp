#include "batch/executor/batch_executor.h"

#include "batch/account_run.h"
#include "batch/task_events.h"

namespace vextral::batch {

BatchExecutor::BatchExecutor(Parts parts) : parts_(std::move(parts)) {}

BatchRun BatchExecutor::start_run(const platform::Window& window, const std::string& task_id,
                                  const DriveAccount& account, const runtime::CancellationToken& token) const {
    auto config = parts_.config->current().batch_operations;
    // A chunk of nothing would never end the run.
    config.batch_size = std::max<std::uint64_t>(config.batch_size, 1);
    TaskReporter reporter{window, task_id, parts_.history_db, parts_.clock};
    BatchRun run{
        .reporter = reporter,
        .account = account,
        .token = token,
        .config = config,
        .drive = open_task_conversation(*parts_.rate_limiter, *parts_.client, *parts_.clock, reporter, token,
                                        pacing::pacing_account_id_from_cookie(account.bduss, parts_.find_uk), account,
                                        std::chrono::milliseconds(config.polling_interval)),
        .started_at = parts_.clock->unix_seconds(),
        .counters = {},
    };
    // The stored log of a task holds the lines of its own run only.
    if (parts_.history_db) (void)parts_.history_db->clear_logs("batch", task_id);
    return run;
}

std::vector<FileConflict> collect_task_conflicts(const std::vector<file_api::TaskListItem>& list) {
    std::vector<FileConflict> conflicts;
    for (const auto& item : list) {
        if (item.error_code == -8) conflicts.push_back({item.from, item.to, "skip"});
    }
    return conflicts;
}

}  // namespace vextral::batch
