/*
 * Hands out a limited number of permits in arrival order. A caller that finds no free permit, or
 * finds others queued, joins the queue; release() and set_permits() then grant from its front. A
 * grant is counted in in_use_ before the waiter wakes, so no newcomer can take that permit in
 * between.
 */
#include "runtime/fifo_semaphore.h"

#include <algorithm>

namespace vextral::runtime {

FifoSemaphore::FifoSemaphore(std::size_t permits) : limit_(permits) {}

void FifoSemaphore::grant_waiting_locked() {
    bool woke = false;
    while (!queue_.empty() && in_use_ < limit_) {
        queue_.front()->granted = true;
        queue_.pop_front();
        ++in_use_;
        woke = true;
    }
    // All waiters share one condition variable, so each must wake to check its own granted flag.
    if (woke) cv_.notify_all();
}

bool FifoSemaphore::acquire(const CancellationToken& token) {
    std::unique_lock lock(mutex_);
    if (queue_.empty() && in_use_ < limit_) {
        ++in_use_;
        return true;
    }
    auto waiter = std::make_shared<Waiter>();
    queue_.push_back(waiter);
    // Unlocked because registering on an already cancelled token runs the callback here, and it
    // takes mutex_. A permit granted in this gap is kept in the waiter's flag.
    lock.unlock();
    CancelCallbackGuard wake(token, [this] {
        std::lock_guard guard(mutex_);
        cv_.notify_all();
    });
    // Taken after the guard, so it is let go before the guard waits for a
    // callback that takes it.
    std::unique_lock relock(mutex_);
    cv_.wait(relock, [&] { return waiter->granted || token.is_cancelled(); });
    if (waiter->granted) {
        if (!token.is_cancelled()) return true;
        // Granted and cancelled at once: pass the permit on.
        --in_use_;
        grant_waiting_locked();
        return false;
    }
    // Not granted means still queued, so the find succeeds.
    queue_.erase(std::find(queue_.begin(), queue_.end(), waiter));
    return false;
}

bool FifoSemaphore::try_acquire() {
    std::lock_guard lock(mutex_);
    if (!queue_.empty() || in_use_ >= limit_) return false;
    ++in_use_;
    return true;
}

void FifoSemaphore::release() {
    std::lock_guard lock(mutex_);
    if (in_use_ > 0) --in_use_;
    grant_waiting_locked();
}

void FifoSemaphore::set_permits(std::size_t permits) {
    std::lock_guard lock(mutex_);
    // Lowering the limit from 5 to 2 with 5 in use takes back nothing: three releases bring the
    // use to 2, and only the fourth admits a waiter.
    limit_ = permits;
    grant_waiting_locked();
}

std::size_t FifoSemaphore::available() const {
    std::lock_guard lock(mutex_);
    // Use may exceed a lowered limit, where the unsigned subtraction would wrap.
    return in_use_ >= limit_ ? 0 : limit_ - in_use_;
}

std::size_t FifoSemaphore::waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace vextral::runtime
