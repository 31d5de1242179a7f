#pragma once
// A counting semaphore that grants permits strictly in arrival order. A waiter
// that is cancelled leaves the queue; a permit handed to it goes to the next one.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "runtime/cancellation_token.h"

namespace vextral::runtime {

class FifoSemaphore {
public:
    explicit FifoSemaphore(std::size_t permits);

    // Blocks until a permit is granted (true) or `token` is cancelled (false).
    bool acquire(const CancellationToken& token);
    bool try_acquire();
    void release();

    // Changes the number of permits; extra permits wake waiters at once, and
    // permits in use above a smaller limit simply are not given back.
    void set_permits(std::size_t permits);
    std::size_t available() const;
    std::size_t waiting() const;

private:
    struct Waiter {
        bool granted = false;
    };
    void grant_waiting_locked();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t limit_;
    std::size_t in_use_ = 0;
    std::deque<std::shared_ptr<Waiter>> queue_;
};

// Holds one permit for a scope.
class SemaphorePermit {
public:
    SemaphorePermit() = default;
    explicit SemaphorePermit(FifoSemaphore* semaphore) : semaphore_(semaphore) {}
    SemaphorePermit(SemaphorePermit&& other) noexcept : semaphore_(other.semaphore_) { other.semaphore_ = nullptr; }
    SemaphorePermit& operator=(SemaphorePermit&& other) noexcept {
        if (this != &other) { reset(); semaphore_ = other.semaphore_; other.semaphore_ = nullptr; }
        return *this;
    }
    ~SemaphorePermit() { reset(); }
    void reset() { if (semaphore_) { semaphore_->release(); semaphore_ = nullptr; } }
    explicit operator bool() const { return semaphore_ != nullptr; }

private:
    FifoSemaphore* semaphore_ = nullptr;
};

}  // namespace vextral::runtime
