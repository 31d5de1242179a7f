#pragma once
// The shared objects a drive executor is built from; it never changes them.

#include <memory>

#include "run_frame/task_history.h"
#include "file_api/file_api_client.h"
#include "pacing/live_batch_config.h"
#include "pacing/pacing_key.h"
#include "pacing/rate_limiter.h"
#include "runtime/clock.h"

namespace vextral::batch {

struct ExecutorParts {
    std::shared_ptr<file_api::FileApiClient> client;
    std::shared_ptr<pacing::LiveBatchConfig> config;
    std::shared_ptr<pacing::ApiRateLimiter> rate_limiter;
    std::shared_ptr<run_frame::TaskHistoryDb> history_db;
    std::shared_ptr<runtime::Clock> clock;
    pacing::UkByBduss find_uk;  // may be empty: the pacing key then uses a digest
};

}  // namespace vextral::batch
