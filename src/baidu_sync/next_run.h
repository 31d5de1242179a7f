#pragma once
// When a task is next due, from its schedule:
//   "interval": now + interval_seconds (3600 when absent), used as it stands;
//   "cron":     the first local time after now that the expression names;
//               now + 3600 when the expression is absent, refused or never
//               occurs (create and update refuse those before they are stored);
//   any other type (compared exactly): none, so the task is never due.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vextral::baidu_sync {

inline constexpr std::int64_t kDefaultIntervalSeconds = 3600;

std::optional<std::int64_t> compute_next_run_at(std::string_view schedule_type,
                                                std::optional<std::int64_t> interval_seconds,
                                                const std::optional<std::string>& cron_expression, std::int64_t now);

// A five-field crontab line (split at any Unicode white space) gets a seconds
// field of "0 " in front; every other text is returned as it stands.
std::string normalize_cron_expression(std::string_view expression);

}  // namespace vextral::baidu_sync
