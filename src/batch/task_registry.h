#pragma once
// The batch tasks that can still be stopped: task id -> cancellation token,
// behind one lock that is held for one map operation at a time.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/cancellation_token.h"

namespace vextral::batch {

class BatchTaskRegistry {
public:
    void insert(const std::string& task_id, runtime::CancellationToken token);
    // The removed token, uncancelled.
    std::optional<runtime::CancellationToken> remove(const std::string& task_id);
    // Removes the entry and cancels its token after the lock is released.
    bool cancel(const std::string& task_id);
    std::vector<std::string> list() const;
    void cancel_all();

private:
    mutable std::mutex mutex_;
    std::map<std::string, runtime::CancellationToken> tasks_;
};

}  // namespace vextral::batch
