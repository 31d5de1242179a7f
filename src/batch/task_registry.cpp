#include "batch/task_registry.h"

#include "platform/logging.h"

namespace vextral::batch {

void BatchTaskRegistry::insert(const std::string& task_id, runtime::CancellationToken token) {
    std::lock_guard lock(mutex_);
    tasks_.insert_or_assign(task_id, std::move(token));
}

std::optional<runtime::CancellationToken> BatchTaskRegistry::remove(const std::string& task_id) {
    std::lock_guard lock(mutex_);
    auto node = tasks_.extract(task_id);
    if (node.empty()) return std::nullopt;
    return std::move(node.mapped());
}

bool BatchTaskRegistry::cancel(const std::string& task_id) {
    auto token = remove(task_id);
    if (!token) return false;
    token->cancel();
    return true;
}

std::vector<std::string> BatchTaskRegistry::list() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    ids.reserve(tasks_.size());
    for (const auto& [id, token] : tasks_) ids.push_back(id);
    return ids;
}

void BatchTaskRegistry::cancel_all() {
    std::lock_guard lock(mutex_);
    // Cancelling only marks the tokens and wakes their waiters, so it is safe
    // under the lock.
    for (auto& [id, token] : tasks_) {
        logging::info("vextral::commands::batch", "取消批量任务: {}", id);
        token.cancel();
    }
    tasks_.clear();
}

}  // namespace vextral::batch
