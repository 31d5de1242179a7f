#pragma once
// The batch configuration in force. Start-up fills it, a save or reset on the
// settings page replaces it, and each batch task takes its copy when it starts.

#include <mutex>

#include "pacing/batch_config.h"

namespace vextral::pacing {

class LiveBatchConfig {
public:
    explicit LiveBatchConfig(BatchConfig config = BatchConfig::defaults()) : config_(std::move(config)) {}

    BatchConfig current() const {
        std::lock_guard lock(mutex_);
        return config_;
    }
    void replace(BatchConfig config) {
        std::lock_guard lock(mutex_);
        config_ = std::move(config);
    }

private:
    mutable std::mutex mutex_;
    BatchConfig config_;
};

}  // namespace vextral::pacing
