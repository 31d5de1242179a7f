#pragma once
// Real time in which every wait ends at once: the run's work takes the time it
// takes, and a token bucket refills during it as it would on the real clock,
// but a wait adds nothing but its length to the reading. For one sleeper at a
// time: a benchmark's short mode sees the pacing table's waits without spending them.

#include <atomic>
#include <chrono>

#include "runtime/clock.h"

namespace vextral::bench {

class SkippingClock final : public runtime::Clock {
public:
    using Steady = std::chrono::steady_clock;

    TimePoint now() const override { return TimePoint(Steady::now().time_since_epoch()) + skipped(); }
    std::int64_t unix_seconds() const override {
        return 1'700'000'000 + std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
    }
    bool sleep_until(TimePoint deadline, const runtime::CancellationToken& token) override {
        if (token.is_cancelled()) return false;
        auto left = deadline - now();
        if (left > Duration::zero()) skipped_ns_ += left.count();
        return !token.is_cancelled();
    }
    Duration skipped() const { return Duration(skipped_ns_.load()); }

private:
    std::atomic<Duration::rep> skipped_ns_{0};
};

}  // namespace vextral::bench
