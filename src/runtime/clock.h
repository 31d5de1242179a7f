#pragma once
// The one source of time for pacing and scheduling, so tests run on virtual time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "runtime/cancellation_token.h"

namespace vextral::runtime {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

    virtual ~Clock() = default;
    // Monotonic time, for intervals and deadlines.
    virtual TimePoint now() const = 0;
    // Wall-clock Unix seconds, for stored times.
    virtual std::int64_t unix_seconds() const = 0;
    // Sleeps until `deadline`; returns false when `token` was cancelled first.
    virtual bool sleep_until(TimePoint deadline, const CancellationToken& token) = 0;

    bool sleep_for(Duration duration, const CancellationToken& token) {
        return sleep_until(now() + duration, token);
    }
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override;
    std::int64_t unix_seconds() const override;
    bool sleep_until(TimePoint deadline, const CancellationToken& token) override;
};

// The process-wide real clock.
std::shared_ptr<Clock> system_clock();

// Virtual time for tests. Time moves only through advance(), or, in auto-advance
// mode, by jumping to the deadline of each sleep (single-threaded sleepers).
class FakeClock final : public Clock {
public:
    explicit FakeClock(std::int64_t unix_start = 1'700'000'000, bool auto_advance = false);

    TimePoint now() const override;
    std::int64_t unix_seconds() const override;
    bool sleep_until(TimePoint deadline, const CancellationToken& token) override;

    void advance(Duration by);
    void set_auto_advance(bool on);
    // Number of threads blocked in sleep_until right now.
    int sleepers() const;
    // Blocks the caller (a test) until at least `count` threads sleep.
    void wait_for_sleepers(int count) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    Duration elapsed_{0};
    std::int64_t unix_start_;
    bool auto_advance_;
    int sleepers_ = 0;
};

}  // namespace vextral::runtime
