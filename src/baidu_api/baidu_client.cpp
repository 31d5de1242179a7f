/*
 * Asks the drive's web endpoints who an account is and how much space it has. Both queries build
 * an address from the base, send it through get() with the account's cookies, parse the body into
 * a record and then check the error number inside it, because an answer that parses can still
 * report a failure. Transport, parse and operation failures are built as separate kinds of
 * AccountError.
 */
#include "baidu_api/baidu_client.h"

#include <fmt/format.h>

#include "file_api/account.h"
#include "file_api/file_api_client.h"
#include "net/reason_phrase.h"
#include "platform/logging.h"

namespace vextral::baidu_api {
namespace {
constexpr std::string_view kLogTarget = "vextral::baidu_api";
}

BaiduClient::BaiduClient(std::string_view drive_origin, net::HttpClientOptions options)
    : http_(file_api::drive_http_options(std::move(options), kUserAgent)),
      base_(file_api::base_address(drive_origin)) {}

// Leaves this client as it is and puts the token in a copy, so callers can each cancel their own
// requests without touching a client they share.
BaiduClient BaiduClient::bound_to(runtime::CancellationToken token) const {
    BaiduClient copy = *this;
    copy.cancel_ = std::move(token);
    return copy;
}

std::expected<net::HttpResponse, AccountError> BaiduClient::get(const std::string& url,
                                                                const file_api::Account& account) const {
    net::HttpRequest request{net::HttpMethod::Get,
                             url,
                             {{"Cookie", file_api::cookie_header(account)}, {"Referer", base_}},
                             std::nullopt,
                             std::nullopt};
    // A client without a token passes null here.
    auto response = http_.send(request, cancel_ ? &*cancel_ : nullptr);
    if (!response) return std::unexpected(AccountError::from_transport(std::move(response.error())));
    return std::move(*response);
}

std::expected<UserInfoResponse, AccountError> BaiduClient::get_user_info(const file_api::Account& account) const {
    auto url = base_ + "/rest/2.0/membership/user/info?method=query&clienttype=0&app_id=250528&web=1";
    logging::info(kLogTarget, "获取用户信息，URL: {}", url);
    auto response = get(url, account);
    if (!response) return std::unexpected(std::move(response.error()));
    // get() turns only transport failures into errors, so a bad HTTP status still arrives as a
    // response and is refused before its body is parsed.
    if (!response->is_success()) {
        auto text = fmt::format("请求失败: HTTP {}", net::status_text(response->status));
        logging::error(kLogTarget, "{}", text);
        return std::unexpected(AccountError::operation(std::move(text)));
    }
    logging::write(logging::Level::Debug, kLogTarget, fmt::format("用户信息API响应: {}", response->body));
    auto record = file_api::parse_drive_answer<UserInfoResponse>(response->body);
    if (!record) return std::unexpected(AccountError::parse(fmt::format("解析响应失败: {}", record.error())));
    if (record->error_code != 0) {
        logging::error(kLogTarget, "获取用户信息失败: {}", record->error_msg);
        return std::unexpected(AccountError::operation(fmt::format("获取用户信息失败: {}", record->error_msg)));
    }
    return std::move(*record);
}

std::expected<QuotaResponse, AccountError> BaiduClient::get_quota(const file_api::Account& account) const {
    auto url = base_ + "/api/quota?clienttype=0&app_id=250528&web=1";
    logging::info(kLogTarget, "开始获取空间信息，URL: {}", url);
    auto response = get(url, account);
    if (!response) return std::unexpected(std::move(response.error()));
    logging::info(kLogTarget, "空间信息API原始响应: {}", response->body);
    auto record = file_api::parse_drive_answer<QuotaResponse>(response->body);
    if (!record) return std::unexpected(AccountError::parse(fmt::format("解析空间信息失败: {}", record.error())));
    if (record->errno_code != 0) {
        logging::error(kLogTarget, "获取空间配额失败: errno={}, errmsg={}, 完整响应: {}", record->errno_code,
                       record->errmsg, response->body);
        return std::unexpected(AccountError::operation(
            fmt::format("获取空间配额失败: errno={}, errmsg={}", record->errno_code, record->errmsg)));
    }
    logging::info(kLogTarget, "成功获取空间信息: 已用={}, 总计={}", record->used, record->total);
    return std::move(*record);
}

// get_user_info() already refuses a nonzero error_code; the check that matters here is user_info,
// which is optional in the record and may be absent from an answer with code 0. A network failure
// also gives false, so false alone does not prove that the cookies are bad.
bool BaiduClient::validate_account(const file_api::Account& account) const {
    auto info = get_user_info(account);
    return info && info->error_code == 0 && info->user_info.has_value();
}

}  // namespace vextral::baidu_api
