#pragma once
// The process-wide fatal-error hook: every fatal error of any thread appends one
// report to the crash log and to standard error.

#include <filesystem>
#include <source_location>
#include <string_view>

namespace vextral::platform {

// Installs the hook (terminate handler, signal handlers, uncaught reporter).
void install_crash_hook(const std::filesystem::path& crash_log);

// Reports a fatal error; on the main thread the process then exits with 101.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace vextral::platform
