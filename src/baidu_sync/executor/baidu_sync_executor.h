#pragma once
// The sync executor behind the scheduler's seam: one per run, built from the
// process's shared stores and limiter, the drive client and the clock.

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

    [[nodiscard]] std::expected<SyncRunOutcome, std::string> execute_sync_task(const BaiduSyncTask& task, const platform::Window& window,
                                                                 const runtime::CancellationToken& token) override;

private:
    SyncExecutorParts parts_;
    ExecutorDrive drive_;
};

// The factory start-up installs: every run gets its own executor.
SyncExecutorFactory make_executor_factory(ExecutorDrive drive);

}  // namespace vextral::baidu_sync::executor
