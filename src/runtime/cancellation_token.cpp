#include "runtime/cancellation_token.h"

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace vextral::runtime {

struct CancellationToken::State {
    std::atomic<bool> cancelled{false};
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    std::uint64_t next_id = 1;
    // The callback cancel() runs now, and on which thread: removing it from
    // another thread waits until it has returned.
    std::uint64_t running_id = 0;
    std::thread::id cancelling_thread;
    std::condition_variable callback_done;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    std::unique_lock lock(state_->mutex);
    if (state_->cancelled.exchange(true)) return;
    state_->cancelling_thread = std::this_thread::get_id();
    state_->cv.notify_all();
    // One at a time, so that a callback still waiting to run can be removed
    // and one that runs is waited for by whoever removes it.
    while (!state_->callbacks.empty()) {
        auto next = state_->callbacks.extract(state_->callbacks.begin());
        state_->running_id = next.key();
        lock.unlock();
        next.mapped()();
        lock.lock();
        state_->running_id = 0;
        state_->callback_done.notify_all();
    }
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
    std::unique_lock lock(state_->mutex);
    if (state_->callbacks.erase(id) > 0) return;
    // Its scope is about to end: a callback that runs now on another thread
    // must be done before what it touches goes away.
    if (state_->cancelling_thread == std::this_thread::get_id()) return;
    state_->callback_done.wait(lock, [&] { return state_->running_id != id; });
}

}  // namespace vextral::runtime
