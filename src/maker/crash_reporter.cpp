/*
 * Sends a crash log to the service and, as a separate step, removes from disk the part that was
 * sent. The two functions share no state: the caller has to pass clear_crash_log the same text it
 * uploaded, since that text decides what is removed.
 */
#include "maker/crash_reporter.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "maker/api_response.h"
#include "maker/maker_messages.h"
#include "net/charset.h"
#include "net/http_client.h"
#include "platform/logging.h"
#include "platform/private_file.h"

namespace vextral::maker {
namespace {
constexpr std::string_view kTarget = "vextral::common::crash_reporter";
}  // namespace

std::expected<void, std::string> upload_crash_report(const maker::MakerServiceConfig& config,
                                                     std::string_view crash_log, std::string_view version) {
    std::string base = config.server_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    nlohmann::ordered_json body = {{"crash_log", crash_log}, {"version", version}, {"platform", "linux"}};
    // The log may hold broken UTF-8, on which a plain dump would throw; replace lets the report go
    // out anyway.
    net::HttpRequest request{.method = net::HttpMethod::Post,
                             .url = base + "/api/v1/crash-reports",
                             .headers = {{"Content-Type", "application/json"}},
                             .body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                             // A report resent by the HTTP library would be filed twice.
                             .writes = true};
    net::HttpClient client({.connect_timeout = config.connect_timeout, .total_timeout = config.total_timeout});
    auto response = client.send(request);
    if (!response) return std::unexpected(maker::network_error_message(response.error()));
    // The status decides first, and an envelope can then only turn a 2xx into a failure: a 200
    // with "ok" passes, a 200 with code 5 does not.
    if (!response->is_success()) {
        return std::unexpected(maker::status_error_message(static_cast<std::uint16_t>(response->status)));
    }
    // A body that is no envelope (empty, plain text) still means the service took it.
    if (auto envelope = maker::read_api_response(response->body); envelope && envelope->code != 0) {
        return std::unexpected(envelope->message.empty() ? maker::invalid_response_message() : envelope->message);
    }
    return {};
}

void clear_crash_log(const std::filesystem::path& crash_log, std::string_view sent) {
    auto current = platform::read_whole_file(crash_log);
    // The page was shown, and sent, the log as read at start: bytes that are
    // not UTF-8 replaced.
    if (current) *current = net::repair_utf8(*current);
    // Every text starts with an empty one, so without this test an empty sent would rewrite the
    // file for nothing.
    if (current && !sent.empty()) {
        if (*current == sent) {
            ::unlink(crash_log.c_str());
        } else if (current->starts_with(sent)) {
            // Keeps what was appended after the log was read: with "A" sent and "AB" on disk, "B"
            // stays. A file that does not begin with sent is left as it is.
            auto rest = std::string_view(*current).substr(sent.size());
            if (auto kept = platform::replace_private_file(crash_log, rest); !kept) {
                logging::warn(kTarget, "崩溃日志清除失败: {}", kept.error());
                return;
            }
        }
    }
    logging::info(kTarget, "崩溃日志已清除");
}

}  // namespace vextral::maker
