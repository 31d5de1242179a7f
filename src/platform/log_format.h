#pragma once
// The one text form of a log record, shared by every target:
// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message\n" in local time.

#include <ctime>
#include <string>
#include <string_view>

#include "platform/logging.h"

namespace vextral::logging {

std::string_view level_word(Level level);
std::string format_line(Level level, std::string_view target, std::string_view message, std::time_t when);

}  // namespace vextral::logging
