#pragma once
// Where batch copy, move and rename runs start: the shared objects every run
// is built from, read-only for every running task. Each run's own state lives
// in its BatchRun; what a run does lives in its own file (copy_move_run,
// rename_run).

#include <memory>
#include <string>

#include "batch/conflict.h"
#include "batch/executor/batch_run.h"
#include "batch/executor/copy_move_run.h"
#include "batch/executor/rename_run.h"
#include "batch/run_result.h"
#include "run_frame/task_history.h"
#include "file_api/file_api_client.h"
#include "pacing/live_batch_config.h"
#include "pacing/pacing_key.h"
#include "pacing/rate_limiter.h"
#include "platform/event_hub.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::batch {

class BatchExecutor {
public:
    struct Parts {
        std::shared_ptr<file_api::FileApiClient> client;
        std::shared_ptr<pacing::LiveBatchConfig> config;
        std::shared_ptr<ConflictManager> conflict_manager;
        std::shared_ptr<pacing::ApiRateLimiter> rate_limiter;
        std::shared_ptr<run_frame::TaskHistoryDb> history_db;
        std::shared_ptr<runtime::Clock> clock;
        pacing::UkByBduss find_uk;  // may be empty: the pacing key then uses a digest
    };
    explicit BatchExecutor(Parts parts);

    [[nodiscard]] RunResult<void> execute_batch_copy(const platform::Window& window, const std::string& task_id,
                                                     const file_api::Account& account, const CopyRequest& request,
                                                     const runtime::CancellationToken& token) const;
    [[nodiscard]] RunResult<void> execute_batch_move(const platform::Window& window, const std::string& task_id,
                                                     const file_api::Account& account, const MoveRequest& request,
                                                     const runtime::CancellationToken& token) const;
    [[nodiscard]] RunResult<void> execute_batch_rename(const platform::Window& window, const std::string& task_id,
                                                       const file_api::Account& account, const RenameRequest& request,
                                                       const runtime::CancellationToken& token) const;

    // Takes the start time and clears earlier stored lines of the task id.
    BatchRun start_run(const platform::Window& window, const std::string& task_id, const file_api::Account& account,
                       const runtime::CancellationToken& token) const;

    const std::shared_ptr<runtime::Clock>& clock() const { return parts_.clock; }

private:
    Parts parts_;
};

}  // namespace vextral::batch
