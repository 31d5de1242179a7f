/*
 * Supplies real time from the system and virtual time that moves only on request. Both clocks
 * sleep until a deadline or a cancelled token, whichever comes first. The virtual clock keeps its
 * elapsed time and sleeper count under one mutex, and a single condition variable wakes both the
 * sleepers and whoever waits for them to arrive.
 */
#include "runtime/clock.h"

#include <ctime>

namespace vextral::runtime {

Clock::TimePoint SystemClock::now() const {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

std::int64_t SystemClock::unix_seconds() const {
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool SystemClock::sleep_until(TimePoint deadline, const CancellationToken& token) {
    auto remaining = deadline - now();
    // A deadline already reached does not sleep, yet a cancelled token still answers false.
    if (remaining <= Duration::zero()) return !token.is_cancelled();
    return token.wait_for(remaining);
}

std::shared_ptr<Clock> system_clock() {
    static auto clock = std::make_shared<SystemClock>();
    return clock;
}

FakeClock::FakeClock(std::int64_t unix_start, bool auto_advance)
    : unix_start_(unix_start), auto_advance_(auto_advance) {}

Clock::TimePoint FakeClock::now() const {
    std::lock_guard lock(mutex_);
    return TimePoint(elapsed_);
}

std::int64_t FakeClock::unix_seconds() const {
    std::lock_guard lock(mutex_);
    // Whole seconds only: 1.9 s elapsed adds 1 to the start.
    return unix_start_ + std::chrono::duration_cast<std::chrono::seconds>(elapsed_).count();
}

bool FakeClock::sleep_until(TimePoint deadline, const CancellationToken& token) {
    // Registered before the lock is taken, because an already cancelled token runs the callback at
    // once and it takes mutex_. Being declared first, it is also destroyed after the lock is
    // released, so removal can wait for a running callback.
    CancelCallbackGuard wake(token, [this] {
        std::lock_guard lock(mutex_);
        cv_.notify_all();
    });
    std::unique_lock lock(mutex_);
    if (auto_advance_ && TimePoint(elapsed_) < deadline && !token.is_cancelled()) {
        elapsed_ = deadline.time_since_epoch();
        cv_.notify_all();
    }
    ++sleepers_;
    // Wakes wait_for_sleepers. The mutex is held until the wait below releases it, so a later
    // advance() cannot slip past this sleeper.
    cv_.notify_all();
    cv_.wait(lock, [&] { return token.is_cancelled() || TimePoint(elapsed_) >= deadline; });
    --sleepers_;
    return !token.is_cancelled();
}

void FakeClock::advance(Duration by) {
    std::lock_guard lock(mutex_);
    elapsed_ += by;
    cv_.notify_all();
}

void FakeClock::set_auto_advance(bool on) {
    std::lock_guard lock(mutex_);
    auto_advance_ = on;
}

int FakeClock::sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

void FakeClock::wait_for_sleepers(int count) const {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return sleepers_ >= count; });
}

}  // namespace vextral::runtime
