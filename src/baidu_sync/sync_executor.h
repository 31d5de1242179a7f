#pragma once
// The seam between the scheduler and the sync executor. For every run the
// scheduler asks the installed factory for a new executor and calls
// execute_sync_task once, on a thread of the run's own; it then writes the
// task's final status and next run time itself. Until an executor is
// installed (AppServices::sync_executor_factory is empty) every run fails to
// build with kNoExecutorInstalled: the task goes back to "idle" with a next
// run time and its last execution reads "failed" with that text.
//
// What a run does, through BaiduSyncDb, TaskHistoryDb and the readers of
// this folder (sync_source.h, sync_rule.h, rule_engine.h, share_key_cache.h):
//   1. inserts its execution-log row ("running"; run_records.h says how it is
//      filled) and clears the task's earlier "sync" log lines;
//   2. runs its body; every line the user sees is stored as a TaskLog of task
//      type "sync" and emitted as "baidu-sync-log-{task id}";
//   3. at the end: increment_task_stats (body completed), the row's update,
//      update_last_execution, then insert_file_records (when there are any);
//   4. keeps share keys by the cache rule of share_key_cache.h.
// It never writes the task's `status`, `enabled` or `next_run_at`. A source
// configuration, folder list or rule list that does not read fails the run
// with the reader's text. It watches the token and returns within a second
// of a cancel (a stop or the program's exit); "cancelled" in its own row is
// decided from the token, as the scheduler decides the task's status.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baidu_sync/run_records.h"
#include "platform/event_hub.h"
#include "run_frame/run_failure.h"
#include "runtime/cancellation_token.h"

namespace vextral::run_frame {
class TaskHistoryDb;
}
namespace vextral::pacing {
class ApiRateLimiter;
}

namespace vextral::baidu_sync {

struct BaiduSyncTask;
class BaiduSyncDb;

inline constexpr std::string_view kNoExecutorInstalled = "同步执行器尚未安装";

// A run whose body completed: its status, its file records (in the order
// made) and counts. An executor that streams its records to the store leaves
// `file_records` empty; they are read back by `execution_id`.
struct SyncRunOutcome {
    std::string execution_id;
    SyncRunStatus status = SyncRunStatus::Success;  // success, partial or failed, as its row says
    std::vector<SyncFileRecord> file_records;
    std::int32_t files_new = 0;
    std::int32_t files_skipped = 0;
    std::int32_t files_deleted = 0;
    std::int32_t files_failed = 0;
    std::int32_t files_renamed = 0;
};

// What a run answers: the outcome of a run whose body completed, or how it
// ended without, as a kind (a stop, an expired session, a failure). Its words
// are made only where they are kept: the run's row, the scheduler's log line.
using SyncRunAnswer = run_frame::RunResult<SyncRunOutcome>;

class SyncExecutor {
public:
    virtual ~SyncExecutor() = default;

    // One complete run of `task` as it was read when the run started (the run
    // never reads it again). `window` carries the run's log events. Answers the
    // outcome, or how a run that did not complete ended (already recorded in
    // its row). A stopped run never answers an outcome.
    [[nodiscard]] virtual SyncRunAnswer execute_sync_task(const BaiduSyncTask& task, const platform::Window& window,
                                                          const runtime::CancellationToken& token) = 0;
};

// What every executor is built from: the process's shared stores and limiter.
struct SyncExecutorParts {
    std::shared_ptr<BaiduSyncDb> db;
    std::shared_ptr<run_frame::TaskHistoryDb> history_db;
    std::shared_ptr<pacing::ApiRateLimiter> rate_limiter;
};

// Builds the executor of one run, or answers why it cannot (its text becomes
// the run's error). Called on the run's thread, once per run.
using SyncExecutorFactory =
    std::function<std::expected<std::unique_ptr<SyncExecutor>, std::string>(const SyncExecutorParts&)>;

}  // namespace vextral::baidu_sync
