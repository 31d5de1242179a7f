/*
 * Reads one Set-Cookie value from left to right: the part before the first ';' gives name and
 * value, and each later part goes to apply_attribute, which settles the expiry flag. The
 * has_max_age flag lives for one parse and carries the precedence between attributes from part to
 * part.
 */
#include "net/set_cookie.h"

#include <charconv>
#include <string>

#include <curl/curl.h>

namespace vextral::net {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Applies one attribute ("Max-Age=0", "Expires=...") to the expiry flag.
void apply_attribute(std::string_view attribute, std::time_t now, SetCookie& cookie, bool& has_max_age) {
    auto eq = attribute.find('=');
    auto name = trim(attribute.substr(0, eq));
    auto value = eq == std::string_view::npos ? std::string_view{} : trim(attribute.substr(eq + 1));
    if (iequals(name, "max-age")) {
        long long seconds = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // The whole value must be a number: "10x" or an empty value is ignored, and Expires can
        // still decide.
        if (ec == std::errc() && end == value.data() + value.size()) {
            has_max_age = true;  // Max-Age wins over Expires
            // Assigned both ways, so Max-Age=60 also clears a flag set by an earlier Expires.
            cookie.expires_now = seconds <= 0;
        }
    } else if (iequals(name, "expires") && !has_max_age) {
        std::string date(value);
        auto when = curl_getdate(date.c_str(), nullptr);
        // curl_getdate gives -1 for a date it cannot read; the flag then stays as it was.
        if (when != -1) cookie.expires_now = when <= now;
    }
}

}  // namespace

std::optional<SetCookie> parse_set_cookie(std::string_view header_value, std::time_t now) {
    auto semicolon = header_value.find(';');
    auto pair = header_value.substr(0, semicolon);
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    auto name = trim(pair.substr(0, eq));
    if (name.empty()) return std::nullopt;
    // Only the first '=' splits, so "a=b=c" has the value "b=c".
    SetCookie cookie{std::string(name), std::string(trim(pair.substr(eq + 1)))};
    bool has_max_age = false;
    while (semicolon != std::string_view::npos) {
        header_value.remove_prefix(semicolon + 1);
        semicolon = header_value.find(';');
        apply_attribute(header_value.substr(0, semicolon), now, cookie, has_max_age);
    }
    return cookie;
}

}  // namespace vextral::net
