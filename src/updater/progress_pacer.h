#pragma once
// Download progress for the page: at most one "Progress" a tick (100 ms), each
// carrying the bytes received since the last, so the pieces add up to the
// whole. Timed by the injected clock.

#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/clock.h"

namespace vextral::updater {

class ProgressPacer {
public:
    ProgressPacer(std::shared_ptr<runtime::Clock> clock, std::function<void(std::uint64_t)> emit,
                  runtime::Clock::Duration tick = std::chrono::milliseconds(100));

    void add(std::uint64_t bytes);
    // Sends what is still held, whatever the time.
    void flush();

private:
    std::shared_ptr<runtime::Clock> clock_;
    std::function<void(std::uint64_t)> emit_;
    runtime::Clock::Duration tick_;
    runtime::Clock::TimePoint last_;
    std::uint64_t pending_ = 0;
};

}  // namespace vextral::updater
