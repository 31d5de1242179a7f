#pragma once
// The account client: whose account a cookie pair opens, and its quota. It has
// its own HTTP client and User-Agent and, like the drive client, no cookie
// engine: the explicit Cookie header is all that identifies the account.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "baidu_api/account_records.h"
#include "file_api/account.h"
#include "file_api/drive_error.h"
#include "net/http_client.h"
#include "runtime/cancellation_token.h"

namespace vextral::baidu_api {

using AccountError = file_api::DriveError;

class BaiduClient {
public:
    static constexpr std::string_view kUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
        "Safari/537.36";

    explicit BaiduClient(std::string_view drive_origin, net::HttpClientOptions options = {});

    BaiduClient bound_to(runtime::CancellationToken token) const;

    // A UserInfoResponse whose error_code is 0, or an error.
    std::expected<UserInfoResponse, AccountError> get_user_info(const file_api::Account& account) const;
    // A QuotaResponse whose errno is 0, or an error.
    std::expected<QuotaResponse, AccountError> get_quota(const file_api::Account& account) const;
    // True when the cookies open an account; never fails.
    bool validate_account(const file_api::Account& account) const;

private:
    std::expected<net::HttpResponse, AccountError> get(const std::string& url, const file_api::Account& account) const;

    net::HttpClient http_;
    std::string base_;
    std::optional<runtime::CancellationToken> cancel_;
};

}  // namespace vextral::baidu_api
