#pragma once
// The one text form of a log record, shared by every target:
// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message\n" in local time. A record is
// always one line: messages carry outside text (paths, a page's own lines), so
// their control characters are written escaped ("\n", "\x00") and no line can
// be forged; and a message is cut to a bound, so no one call floods the log.

#include <ctime>
#include <string>
#include <string_view>

#include "platform/logging.h"

namespace vextral::logging {

std::string_view level_word(Level level);
inline constexpr std::size_t kMessageLimit = 16 * 1024;

std::string format_line(Level level, std::string_view target, std::string_view message, std::time_t when);

}  // namespace vextral::logging
