/*
 * Holds what the drive calls share: the common HTTP options, the small conversions of share ids,
 * keys and times, and the one way out to the network. Each request goes through `send`, which
 * chooses the cancellation token by the request's write mark and turns a transport failure into a
 * DriveError. HTTP statuses and drive errnos pass through untouched, for the calling operation to
 * judge.
 */
#include "file_api/file_api_client.h"

#include <chrono>

#include "file_api/request_frame.h"

namespace vextral::file_api {

std::string base_address(std::string_view drive_origin) {
    std::string base = drive_origin.find("://") == std::string_view::npos ? "https://" + std::string(drive_origin)
                                                                          : std::string(drive_origin);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string share_list_time(std::int64_t unix_millis) {
    auto seconds = unix_millis / 1000;
    auto millis = unix_millis % 1000;
    if (millis == 0) return std::to_string(seconds);
    // Padding to three digits keeps the place value: 5 ms gives "005", not "5". With 1700000000120
    // the fraction "120" loses its zero and the result is "1700000000.12". The loop ends because a
    // non-zero `millis` leaves a non-zero digit.
    auto fraction = fmt::format("{:03}", millis);
    while (fraction.back() == '0') fraction.pop_back();
    return fmt::format("{}.{}", seconds, fraction);
}

std::string shorturl_of(std::string_view surl) {
    if (surl.starts_with('1')) surl.remove_prefix(1);
    return std::string(surl);
}

bool is_plain_share_key(std::string_view sekey) {
    // A key is put unencoded into both a Cookie header and a URL query. The ranges leave out
    // space, quote, comma, semicolon, backslash, control and non-ASCII bytes; the second test
    // drops what would split or end a query. An empty key passes, which callers need for shares
    // without one.
    for (unsigned char c : sekey) {
        bool cookie_octet = c == 0x21 || (c >= 0x23 && c <= 0x2B) || (c >= 0x2D && c <= 0x3A) ||
                            (c >= 0x3C && c <= 0x5B) || (c >= 0x5D && c <= 0x7E);
        if (!cookie_octet || c == '&' || c == '=' || c == '#' || c == '?') return false;
    }
    return true;
}

std::vector<std::string> collect_no_space_paths(const std::vector<FileInfo>& info) {
    std::vector<std::string> paths;
    for (const auto& item : info) {
        if (item.errno_code == -10) paths.push_back(item.path);
    }
    return paths;
}

net::HttpClientOptions drive_http_options(net::HttpClientOptions options, std::string_view user_agent) {
    options.user_agent = std::string(user_agent);
    if (options.total_timeout.count() == 0) options.total_timeout = std::chrono::minutes(2);
    return options;
}

FileApiClient::FileApiClient(std::string_view drive_origin, net::HttpClientOptions options)
    : http_(drive_http_options(std::move(options), kUserAgent)),
      base_(base_address(drive_origin)),
      unix_millis_([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
              .count();
      }) {}

FileApiClient FileApiClient::bound_to(runtime::CancellationToken token) const {
    // Copied in a statement of its own, since the order in which call arguments are evaluated is
    // not fixed and the move could otherwise empty `token` first.
    auto writes = token;
    return bound_to(std::move(token), std::move(writes));
}

FileApiClient FileApiClient::bound_to(runtime::CancellationToken reads, runtime::CancellationToken writes) const {
    FileApiClient copy = *this;
    copy.cancel_ = std::move(reads);
    copy.write_cancel_ = std::move(writes);
    return copy;
}

void FileApiClient::set_time_source(std::function<std::int64_t()> unix_millis) { unix_millis_ = std::move(unix_millis); }

std::int64_t FileApiClient::now_millis() const { return unix_millis_(); }

DriveResult<net::HttpResponse> FileApiClient::send(net::HttpRequest request) const {
    // A client that was never bound has neither token, and its request then runs without
    // cancellation.
    const auto& token = request.writes ? write_cancel_ : cancel_;
    auto response = http_.send(request, token ? &*token : nullptr);
    if (!response) return std::unexpected(DriveError::from_transport(std::move(response.error())));
    return std::move(*response);
}

}  // namespace vextral::file_api
