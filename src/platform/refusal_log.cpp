/*
 * Thins out the warnings for refused requests. note() decides under the lock whether to write or
 * only count, then formats and logs after releasing it; flush() reports what is still counted.
 */
#include "platform/refusal_log.h"

#include <utility>

#include <fmt/format.h>

#include "common/shorten.h"
#include "platform/logging.h"

namespace vextral::platform {
namespace {
constexpr std::string_view kTarget = "vextral::platform::bridge";
constexpr std::size_t kMethodLimit = 16;
constexpr std::size_t kPathLimit = 80;
}  // namespace

void RefusalLog::note(std::string_view method, std::string_view path, std::string_view reason) {
    std::size_t suppressed = 0;
    {
        std::lock_guard lock(mutex_);
        const auto now = clock_->now();
        // With refusals at 0, 0.3, 0.6 and 1.2 seconds the first is written, two are counted, and
        // the fourth is written with a count of 2.
        if (written_once_ && now - last_written_ < std::chrono::seconds(1)) {
            ++suppressed_;
            return;
        }
        written_once_ = true;
        last_written_ = now;
        suppressed = std::exchange(suppressed_, 0);
    }
    // Only the method, the path and the reason: bodies, query strings and
    // header values may carry drive cookies or the token.
    auto line = fmt::format("拒绝请求 {} {}: {}", common::shorten(method, kMethodLimit),
                            common::shorten(path, kPathLimit), reason);
    if (suppressed > 0) line += fmt::format(" (此前另有 {} 次请求被拒绝，未逐条记录)", suppressed);
    // The line is passed as an argument, so braces in a path are not read as format fields.
    logging::warn(kTarget, "{}", line);
}

void RefusalLog::flush() {
    std::size_t suppressed = 0;
    {
        std::lock_guard lock(mutex_);
        suppressed = std::exchange(suppressed_, 0);
    }
    if (suppressed > 0) logging::warn(kTarget, "另有 {} 次请求被拒绝，未逐条记录", suppressed);
}

}  // namespace vextral::platform
