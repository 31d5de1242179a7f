#include "platform/log_format.h"

#include <fmt/format.h>

namespace vextral::logging {

std::string_view level_word(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "INFO";
}

std::string format_line(Level level, std::string_view target, std::string_view message, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    // A message that holds line breaks is kept as it is: one record may span lines.
    return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, target, level_word(level), message);
}

}  // namespace vextral::logging
