/*
 * Turns a schedule and a clock reading into the next due time: an interval is added directly,
 * while cron text is normalized, parsed and asked for its next occurrence, with one
 * default-interval fallback for each step that yields nothing.
 */
#include "baidu_sync/next_run.h"

#include <limits>

#include "baidu_sync/cron.h"
#include "common/utf8.h"

namespace vextral::baidu_sync {
namespace {

// Saturates, because signed overflow is undefined: ten below the maximum plus 60 gives the
// maximum. Only a negative interval can underflow, hence the sign test.
std::int64_t plus(std::int64_t now, std::int64_t seconds) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(now, seconds, &sum)) {
        return seconds > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

}  // namespace

std::string normalize_cron_expression(std::string_view expression) {
    // "30 2 * * *" becomes "0 30 2 * * *", so it fires at second 0.
    if (common::count_words(expression) == 5) return "0 " + std::string(expression);
    return std::string(expression);
}

std::optional<std::int64_t> compute_next_run_at(std::string_view schedule_type,
                                                std::optional<std::int64_t> interval_seconds,
                                                const std::optional<std::string>& cron_expression, std::int64_t now) {
    if (schedule_type == "interval") return plus(now, interval_seconds.value_or(kDefaultIntervalSeconds));
    if (schedule_type != "cron") return std::nullopt;
    auto fallback = plus(now, kDefaultIntervalSeconds);
    if (!cron_expression) return fallback;
    auto schedule = CronSchedule::parse(normalize_cron_expression(*cron_expression));
    if (!schedule) return fallback;
    return schedule->next_after(now).value_or(fallback);
}

}  // namespace vextral::baidu_sync
