/*
 * Turns one log record into its text line: the message is shortened, then its control characters
 * are escaped, then time, target and level word go in front.
 */
#include "platform/log_format.h"

#include <fmt/format.h>

#include "common/shorten.h"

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

namespace {
std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative, pass `< 0x20` and be
        // escaped; unsigned, they stay as they are. Byte 0x1b becomes "\x1b".
        auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if ((u < 0x20 && c != '\t') || u == 0x7f) {
            out += fmt::format("\\x{:02x}", u);
        } else {
            out.push_back(c);
        }
    }
    return out;
}
}  // namespace

std::string format_line(Level level, std::string_view target, std::string_view message, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    // Escaping after the cut can lengthen the message again: one newline becomes two characters.
    return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, target, level_word(level),
                       escape_controls(common::shorten(message, kMessageLimit)));
}

}  // namespace vextral::logging
