#pragma once
// The log of refused requests. Refusals need no session to provoke, so their
// lines are short (method and path cut to a few dozen characters, control
// characters escaped) and few: the first of each second is written, and the
// others of that second are counted into the next line written.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace vextral::platform {

class RefusalLog {
public:
    explicit RefusalLog(std::shared_ptr<runtime::Clock> clock) : clock_(std::move(clock)) {}

    void note(std::string_view method, std::string_view path, std::string_view reason);
    // Writes the count of refusals not yet written, if any (at exit).
    void flush();

private:
    std::mutex mutex_;
    std::shared_ptr<runtime::Clock> clock_;
    runtime::Clock::TimePoint last_written_{};
    bool written_once_ = false;
    std::size_t suppressed_ = 0;
};

}  // namespace vextral::platform
