#include "maker/maker_messages.h"

#include <array>

#include <fmt/format.h>

namespace vextral::maker {
namespace {
constexpr std::string_view kConnectFailed = "网络连接失败，请检查网络或稍后重试";
constexpr std::string_view kSendFailed = "网络请求异常，请稍后重试";
constexpr std::string_view kRequestFailed = "网络请求失败，请稍后重试";
}  // namespace

std::string status_error_message(std::uint16_t status) {
    switch (status) {
        case 401: return "认证失败，请重新登录";
        case 403: return "无访问权限";
        case 404: return "请求的服务不存在";
        case 429: return "请求过于频繁，请稍后重试";
        default: break;
    }
    if (status >= 500 && status <= 599) return "服务器异常，请稍后重试";
    return fmt::format("请求失败({})", status);
}

std::string invalid_response_message() { return "服务器响应异常，请稍后重试"; }

std::string network_error_message(const net::HttpError& error) {
    switch (error.kind) {
        // A name that does not resolve and a TLS handshake that fails are both
        // a connection that could not be set up.
        case net::HttpErrorKind::Dns:
        case net::HttpErrorKind::Connect:
        case net::HttpErrorKind::Timeout:
        case net::HttpErrorKind::Tls: return std::string(kConnectFailed);
        case net::HttpErrorKind::Send: return std::string(kSendFailed);
        case net::HttpErrorKind::TooLarge: return error.message;
        default: return std::string(kRequestFailed);
    }
}

bool is_network_failure(std::string_view error_text) {
    // The first six characters of each text (three bytes per character here).
    constexpr std::array openings = {kConnectFailed.substr(0, 18), kSendFailed.substr(0, 18),
                                     kRequestFailed.substr(0, 18)};
    for (auto opening : openings) {
        if (error_text.starts_with(opening)) return true;
    }
    return false;
}

}  // namespace vextral::maker
