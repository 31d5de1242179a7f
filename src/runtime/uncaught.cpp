/*
 * Turns an exception that reached a thread boundary into text and passes it to one process-wide
 * reporter, or to standard error while none is set.
 */
#include "runtime/uncaught.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace vextral::runtime {
namespace {
std::mutex reporter_mutex;
UncaughtReporter reporter;
}  // namespace

void set_uncaught_reporter(UncaughtReporter next) {
    std::lock_guard lock(reporter_mutex);
    reporter = std::move(next);
}

std::string describe_exception(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
    return "no exception";
}

std::string report_uncaught(std::string_view where, std::exception_ptr error) {
    auto what = describe_exception(error);
    UncaughtReporter current;
    {
        std::lock_guard lock(reporter_mutex);
        // Copied so that the call below runs without the mutex: a slow reporter holds up no other
        // thread, and one that calls set_uncaught_reporter does not deadlock.
        current = reporter;
    }
    if (current) {
        current(where, what);
    } else {
        // A string_view need not end in a null, so its length goes in as the precision.
        std::fprintf(stderr, "uncaught exception in %.*s: %s\n", static_cast<int>(where.size()), where.data(),
                     what.c_str());
    }
    return what;
}

}  // namespace vextral::runtime
