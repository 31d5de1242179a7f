#include "runtime/cancellation_token.h"

#include <atomic>
#include <map>
#include <vector>

namespace vextral::runtime {

struct CancellationToken::State {
    std::atomic<bool> cancelled{false};
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    std::uint64_t next_id = 1;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    std::map<std::uint64_t, std::function<void()>> to_run;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled.exchange(true)) return;
        to_run.swap(state_->callbacks);
    }
    state_->cv.notify_all();
    for (auto& [id, callback] : to_run) callback();
}

bool CancellationToken::is_cancelled() const noexcept {
    return state_->cancelled.load(std::memory_order_acquire);
}

bool CancellationToken::wait_for(std::chrono::nanoseconds duration) const {
    std::unique_lock lock(state_->mutex);
    return !state_->cv.wait_for(lock, duration, [&] { return state_->cancelled.load(); });
}

std::uint64_t CancellationToken::on_cancel(std::function<void()> callback) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            auto id = state_->next_id++;
            state_->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

void CancellationToken::remove_callback(std::uint64_t id) const {
    if (id == 0) return;
    std::lock_guard lock(state_->mutex);
    state_->callbacks.erase(id);
}

}  // namespace vextral::runtime
