#include "platform/crash_hook.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "platform/crash_report.h"
#include "runtime/uncaught.h"

namespace vextral::platform {
namespace {

// Dynamic initialisation runs before main, on the main thread.
const std::thread::id main_thread = std::this_thread::get_id();

constexpr std::string_view kUnknownLocation = "<unknown>:0:0";

std::mutex path_mutex;
std::filesystem::path crash_log_file;

// What the signal handler needs, prepared while it is still safe to allocate.
char signal_log_path[4096];
long local_offset_seconds = 0;
std::array<char, 64 * 1024> alternate_stack;

// The message of fatal() off the main thread, so the task boundary that catches
// its FatalError does not write the same report again.
thread_local std::string reported_fatal;

std::filesystem::path current_crash_log() {
    std::lock_guard lock(path_mutex);
    return crash_log_file.empty() ? platform::crash_log_path() : crash_log_file;
}

bool on_main_thread() { return std::this_thread::get_id() == main_thread; }

// ---- async-signal-safe report building: fixed buffer, no allocation ----

struct SignalBuffer {
    char data[16 * 1024];
    std::size_t size = 0;

    void add(const char* text) {
        while (*text && size < sizeof data) data[size++] = *text++;
    }
    void add_number(unsigned long value, int width = 0, int base = 10) {
        char digits[32];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value > 0 && count < 32);
        while (count < width) digits[count++] = '0';
        while (count > 0 && size < sizeof data) data[size++] = digits[--count];
    }
};

// Local civil time from Unix seconds without localtime (not signal-safe): the
// zone offset was taken at install time.
void add_timestamp(SignalBuffer& out, long seconds) {
    long days = seconds / 86400;
    long rest = seconds % 86400;
    if (rest < 0) rest += 86400, --days;
    // Howard Hinnant's civil-from-days.
    long z = days + 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    long day = doy - (153 * mp + 2) / 5 + 1;
    long month = mp < 10 ? mp + 3 : mp - 9;
    long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    out.add_number(year, 4), out.add("-"), out.add_number(month, 2), out.add("-"), out.add_number(day, 2);
    out.add(" ");
    out.add_number(rest / 3600, 2), out.add(":"), out.add_number(rest / 60 % 60, 2), out.add(":");
    out.add_number(rest % 60, 2);
}

const char* signal_name(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

void write_fd(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        auto written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The thread writing the one signal report (0: none yet). Threads that fault
// meanwhile wait for it to end the process, so its report is never cut off
// nor mixed with theirs.
std::atomic<pid_t> reporting_thread{0};

[[noreturn]] void end_with(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the default action ends the process
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
    auto self = static_cast<pid_t>(::syscall(SYS_gettid));
    pid_t none = 0;
    if (!reporting_thread.compare_exchange_strong(none, self)) {
        // A fault inside the report itself ends at once; another thread's waits.
        if (none == self) end_with(signal);
        for (;;) ::pause();
    }
    static SignalBuffer out;  // only the reporting thread gets here
    out.add("=== CRASH REPORT ===\nTimestamp: ");
    add_timestamp(out, static_cast<long>(std::time(nullptr)) + local_offset_seconds);
    out.add("\nMessage: fatal signal ");
    out.add(signal_name(signal));
    if (signal != SIGABRT && info) {
        out.add(" at address 0x");
        out.add_number(reinterpret_cast<unsigned long>(info->si_addr), 0, 16);
    }
    out.add("\nLocation: <unknown>:0:0\nBacktrace:\n");
    void* frames[64];
    int count = ::backtrace(frames, 64);  // preloaded at install, so it does not allocate here
    for (int i = 0; i < count; ++i) {
        if (i > 0) out.add("\n");
        out.add_number(static_cast<unsigned long>(i), 4);
        out.add(": 0x");
        out.add_number(reinterpret_cast<unsigned long>(frames[i]), 0, 16);
    }
    out.add("\n=== END ===\n\n");
    int fd = signal_log_path[0] == '\0' ? -1 : ::open(signal_log_path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        write_fd(fd, out.data, out.size);
        ::close(fd);
    }
    write_fd(STDERR_FILENO, out.data, out.size);
    write_fd(STDERR_FILENO, "\n", 1);
    // The signal now ends the process as it would have without the hook.
    end_with(signal);
}

void install_signal_handlers() {
    stack_t stack{};
    stack.ss_sp = alternate_stack.data();
    stack.ss_size = alternate_stack.size();
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    // Not reset on delivery: a second thread's fault must wait for the first report.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(signal, &action, nullptr);
}

std::string describe_current_exception() {
    auto error = std::current_exception();
    if (!error) return "terminate called without an active exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const char* text) {
        return text;
    } catch (const std::string& text) {
        return text;
    } catch (...) {
        return "Box<dyn Any>";
    }
}

[[noreturn]] void on_terminate() {
    platform::write_crash_report(current_crash_log(), describe_current_exception(), kUnknownLocation);
    std::fflush(nullptr);
    // The process cannot go on after terminate; it ends like a fatal error of the main thread.
    std::_Exit(101);
}

void on_uncaught(std::string_view where, std::string_view what) {
    if (!reported_fatal.empty() && reported_fatal == what) {
        reported_fatal.clear();
        return;
    }
    platform::write_crash_report(current_crash_log(), fmt::format("uncaught exception in {}: {}", where, what),
                               kUnknownLocation);
}

}  // namespace

void install_crash_hook(const std::filesystem::path& crash_log) {
    {
        std::lock_guard lock(path_mutex);
        crash_log_file = crash_log;
    }
    // A folder that is not ours (planted in a shared /tmp) gets no report from the signal handler.
    bool folder_ok = !crash_log.has_parent_path() || platform::ensure_own_private_folder(crash_log.parent_path());
    std::snprintf(signal_log_path, sizeof signal_log_path, "%s", folder_ok ? crash_log.c_str() : "");
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local_offset_seconds = local.tm_gmtoff;
    void* warm_up[1];
    ::backtrace(warm_up, 1);  // loads the unwinder now rather than inside a signal handler

    std::set_terminate(on_terminate);
    install_signal_handlers();
    runtime::set_uncaught_reporter(on_uncaught);
}

void fatal(std::string_view message, std::source_location where) {
    auto location = fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
    platform::write_crash_report(current_crash_log(), message, location);
    if (on_main_thread()) {
        std::fflush(nullptr);
        std::_Exit(101);
    }
    reported_fatal = std::string(message);
    throw FatalError(std::string(message));
}

}  // namespace vextral::platform
