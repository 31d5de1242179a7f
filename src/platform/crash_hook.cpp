#include "platform/crash_hook.h"

#include <cstdio>
#include <cstdlib>

namespace vextral::platform {

void install_crash_hook(const std::filesystem::path& /*crash_log*/) {}

void fatal(std::string_view message, std::source_location where) {
    std::fprintf(stderr, "fatal: %.*s at %s:%u\n", static_cast<int>(message.size()), message.data(),
                 where.file_name(), where.line());
    std::exit(101);
}

}  // namespace vextral::platform
