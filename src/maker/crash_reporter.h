#pragma once
// Sending the crash log of an earlier run to the maker service. The log is
// removed only once the service has it: a failed upload keeps the file (and
// the pending "crash-detected" event) for the next attempt. The writer of the
// log is the crash hook's (platform/crash_report.h).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "maker/maker_service_config.h"

namespace vextral::maker {

// POSTs {crash_log, version, platform: "linux"} to /api/v1/crash-reports,
// unsigned and without a bearer token. Succeeds only for a 2xx answer whose
// body, when it is the service's envelope, has code 0; otherwise the maker
// client's failure text.
[[nodiscard]] std::expected<void, std::string> upload_crash_report(const maker::MakerServiceConfig& config,
                                                     std::string_view crash_log, std::string_view version);

// Removes the text that was sent from the crash log: the file when it holds
// exactly that text, else that text from its front, so that reports appended
// since stay (both read with bytes that are not UTF-8 replaced, as the page
// was shown them). Anything else is left alone. Logs "崩溃日志已清除".
void clear_crash_log(const std::filesystem::path& crash_log, std::string_view sent);

}  // namespace vextral::maker
