#include "platform/logging.h"

#include <cstdio>

namespace vextral::logging {

void write(Level level, std::string_view target, std::string_view message) {
    if (level > Level::Info) return;
    const char* word = level == Level::Error ? "ERROR" : level == Level::Warn ? "WARN" : "INFO";
    std::fprintf(stderr, "[%.*s][%s] %.*s\n", static_cast<int>(target.size()), target.data(), word,
                 static_cast<int>(message.size()), message.data());
}

}  // namespace vextral::logging

namespace vextral::logging {
void configure_default() {}
}  // namespace vextral::logging
