#pragma once
// The crash log: one report per fatal error, appended to vextral_crash.log in
// the per-user temporary folder and written to standard error.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vextral::platform {

// vextral_crash.log in platform::user_temp_dir().
std::filesystem::path crash_log_path();

// The report text: header, time stamp, message, location, backtrace, footer.
std::string format_crash_report(std::string_view timestamp, std::string_view message, std::string_view location,
                                std::string_view backtrace);

// The backtrace of the calling thread, one frame per line.
std::string capture_backtrace();

// Appends one report (local time now, this thread's backtrace) to `crash_log`
// with a single write and prints it to standard error. Never fails visibly.
void write_crash_report(const std::filesystem::path& crash_log, std::string_view message, std::string_view location);

// The whole text of a file, bytes that are not UTF-8 replaced by U+FFFD,
// unless it is missing, not a regular file of this user, unreadable or only
// white space.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// Makes sure `folder` exists, is a real folder owned by this user and is 0700;
// false when someone else owns it or it cannot be made.
bool ensure_own_private_folder(const std::filesystem::path& folder);

}  // namespace vextral::platform
