#pragma once
// The run frame of a sync task, behind the scheduler's seam: one executor per
// run, built from the process's shared stores and limiter, the drive client
// and the clock. A run prepares (account, bdstoken, share key, rules), settles
// what earlier runs left unconfirmed, walks its sources, processes the jobs,
// and always writes its execution row, counts and records, also when it
// fails part way.
//
// Writes an earlier run of the task could not see to their end (a deletion, a
// transfer or a rename whose answer was lost, one whose drive task a stop left
// running, one booked before the process ended): settled at the start of the
// next run by what the target holds now. A deletion whose path is gone is
// deleted; a transfer whose file is there is saved; a rename whose old name
// is gone and new name there is renamed; any other is failed. The earlier
// run's record and counts change with it; this run does not count them.

#include <chrono>
#include <memory>

#include "baidu_sync/sync_executor.h"
#include "file_api/file_api_client.h"
#include "runtime/clock.h"

namespace vextral::baidu_sync::executor {

struct ExecutorDrive {
    std::shared_ptr<const file_api::FileApiClient> client;
    std::shared_ptr<runtime::Clock> clock;
    std::chrono::milliseconds polling_interval{1000};  // between two status queries of a drive task
};

class BaiduSyncExecutor final : public SyncExecutor {
public:
    BaiduSyncExecutor(SyncExecutorParts parts, ExecutorDrive drive) : parts_(std::move(parts)), drive_(std::move(drive)) {}

    [[nodiscard]] SyncRunAnswer execute_sync_task(const BaiduSyncTask& task, const platform::Window& window,
                                                  const runtime::CancellationToken& token) override;

private:
    SyncExecutorParts parts_;
    ExecutorDrive drive_;
};

// The factory start-up installs: every run gets its own executor.
SyncExecutorFactory make_executor_factory(ExecutorDrive drive);

}  // namespace vextral::baidu_sync::executor
