#pragma once
// The process-wide fatal-error hook: every fatal error of any thread appends one
// report to the crash log and to standard error.

#include <filesystem>
#include <source_location>
#include <stdexcept>
#include <string_view>

namespace vextral::platform {

// Installs the hook: the terminate handler, handlers for SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT on an alternate stack (this thread's here; every
// thread the program starts holds its own, runtime/thread_signal_stack.h, so a
// stack overflow anywhere is reported), and the reporter of
// exceptions that reach a command or task boundary (that work fails, the
// process goes on).
void install_crash_hook(const std::filesystem::path& crash_log);

// Thrown by fatal() off the main thread after the report is written, so the
// boundary of that task ends it without a second report.
struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reports a fatal error; on the main thread the process then exits with 101.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace vextral::platform
