/*
 * Builds crash reports, appends them to a log, and reads such a log back as valid UTF-8.
 * write_crash_report drives the writing half: it joins the local time and the calling thread's
 * stack into one text, checks the folder, then sends the same text to the log and to standard
 * error. A log that cannot be opened costs only the file copy. Reading applies its own ownership
 * and type checks, and does not depend on the writing half.
 */
#include "platform/crash_report.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include <fmt/format.h>

#include "common/utf8.h"
#include "net/charset.h"
#include "platform/folders.h"
#include "platform/write_all.h"

namespace vextral::platform {
namespace fs = std::filesystem;
namespace {

std::string local_timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// "binary(_ZN7vextral3fooEv+0x12) [0x4011]" becomes "binary(vextral::foo()+0x12) [0x4011]".
std::string demangle_frame(const char* frame) {
    std::string text = frame;
    // The search for the plus starts at the bracket, so a plus in the binary's path is passed
    // over. A frame without a symbol, such as "binary(+0x12) [0x4011]", has the plus right after
    // the bracket and is returned unchanged.
    auto open = text.find('(');
    auto plus = text.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
    auto mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    // The demangler allocates its result with malloc, hence the free deleter. A plain C name such
    // as main gives a non-zero status, and the frame then stays as it was.
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                      &std::free);
    if (status != 0 || !plain) return text;
    return text.substr(0, open + 1) + plain.get() + text.substr(plus);
}

}  // namespace

fs::path crash_log_path() { return platform::user_temp_dir() / "vextral_crash.log"; }

std::string format_crash_report(std::string_view timestamp, std::string_view message, std::string_view location,
                                std::string_view backtrace) {
    return fmt::format("=== CRASH REPORT ===\nTimestamp: {}\nMessage: {}\nLocation: {}\nBacktrace:\n{}\n=== END ===\n\n",
                       timestamp, message, location, backtrace);
}

std::string capture_backtrace() {
    void* frames[64];
    int count = ::backtrace(frames, 64);
    // One malloc block holds both the pointers and the strings, so a single free releases it all.
    // It is null when memory runs out; the loop then prints raw addresses.
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += '\n';
        text += fmt::format("{:4}: {}", i, symbols ? demangle_frame(symbols.get()[i]) : fmt::format("{}", frames[i]));
    }
    return text;
}

bool ensure_own_private_folder(const fs::path& folder) {
    std::error_code ec;
    // The error code is not looked at, because the lstat below decides whether a usable folder is
    // there.
    fs::create_directories(folder, ec);
    struct stat st {};
    // lstat: a symbolic link planted in a shared /tmp is not our folder.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    // A folder with other permission bits, say 0755, is tightened to 0700; if that fails the
    // folder is refused.
    return (st.st_mode & 0777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

void write_crash_report(const fs::path& crash_log, std::string_view message, std::string_view location) {
    auto report = format_crash_report(local_timestamp(), message, location, capture_backtrace());
    // A bare file name has no parent folder to check and is opened relative to the working
    // directory.
    if (!crash_log.has_parent_path() || ensure_own_private_folder(crash_log.parent_path())) {
        int fd = ::open(crash_log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)platform::write_all(fd, report);  // one write: concurrent reports do not interleave
            ::close(fd);
        }
    }
    (void)platform::write_all(STDERR_FILENO, report + "\n");
}

std::optional<std::string> read_text_file(const fs::path& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO. The type and owner are then read from the
    // open descriptor, so the file checked is the file read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
    bool ok = ours;
    while (ok) {
        char buffer[65536];
        auto got = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried. Any other error discards the text gathered so far, while
        // a read of 0 bytes is the normal end.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    // Bytes that are not UTF-8 (a report cut off mid-character, a foreign
    // message) still leave a log worth offering.
    text = net::repair_utf8(text);
    if (common::is_blank(text)) return std::nullopt;
    return text;
}

}  // namespace vextral::platform
