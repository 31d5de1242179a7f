/*
 * Splits an address into scheme, host, port and path, and compares addresses by origin.
 * `parse_web_address` lowers the scheme first, because both the default port and the question
 * whether a host follows depend on it, then lets `read_authority` fill in host and port. As letter
 * case and default ports are settled while parsing, `same_origin` can compare the fields as they
 * stand.
 */
#include "commands/window/web_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vextral::commands::window {
namespace {
std::string lower(std::string_view text) {
    std::string out(text);
    // `tolower` is undefined for negative values, so the characters go through unsigned char.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// 0 means the scheme has no known default; the parser also takes it as the sign that no host is to
// be read. The scheme must be in lower case already.
std::uint16_t default_port(std::string_view scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    return 0;
}

bool valid_scheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    return std::ranges::all_of(scheme, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

bool valid_host(std::string_view host) {
    return std::ranges::all_of(host, [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '[' || c == ']' || c == ':';
    });
}

// Splits "host[:port]" (with "[v6]" hosts) into its parts.
[[nodiscard]] std::expected<void, std::string> read_authority(std::string_view authority, WebAddress& out) {
    // A user part goes before the port is looked for: in "user:pw@Host:8443" the first colon would
    // otherwise end the host at "user".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::size_t host_end = authority.size();
    // Colons inside brackets belong to the host: "[::1]:8080" gives the host "[::1]" and leaves
    // ":8080" for the port.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::unexpected(std::string("invalid IPv6 address"));
        host_end = close + 1;
    } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        host_end = colon;
    }
    out.host = lower(authority.substr(0, host_end));
    if (out.host.empty()) return std::unexpected(std::string("empty host"));
    if (!valid_host(out.host)) return std::unexpected(std::string("invalid domain character"));
    out.port = default_port(out.scheme);
    auto rest = authority.substr(host_end);
    if (rest.empty()) return {};
    if (rest.front() != ':') return std::unexpected(std::string("invalid domain character"));
    rest.remove_prefix(1);
    // A bare colon, as in "host:", keeps the scheme's default port set above.
    if (rest.empty()) return {};
    unsigned value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // The digits must reach the end, so "80a" fails, and the value is read wider than 16 bits so
    // that 70000 is refused instead of wrapping to 4464.
    if (ec != std::errc() || end != rest.data() + rest.size() || value > 65535) {
        return std::unexpected(std::string("invalid port number"));
    }
    out.port = static_cast<std::uint16_t>(value);
    return {};
}
}  // namespace

std::string WebAddress::origin() const {
    std::string text = scheme + "://" + host;
    if (port != default_port(scheme)) text += ":" + std::to_string(port);
    return text;
}

bool WebAddress::same_origin(const WebAddress& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
}

std::expected<WebAddress, std::string> parse_web_address(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon))) {
        return std::unexpected(std::string("relative URL without a base"));
    }
    WebAddress out;
    out.scheme = lower(text.substr(0, colon));
    auto rest = text.substr(colon + 1);
    auto path_end = rest.find_first_of("?#");
    // Everything after the colon is path here and the host stays empty. "localhost:80" lands here
    // too, with the scheme "localhost" and the path "80".
    if (default_port(out.scheme) == 0) {
        out.path = std::string(rest.substr(0, path_end));
        return out;
    }
    if (!rest.starts_with("//")) return std::unexpected(std::string("empty host"));
    rest.remove_prefix(2);
    // The authority ends at the first of slash, question mark or hash. A search that finds nothing
    // gives npos, the largest value, so the minimum still picks the right end.
    auto authority_end = std::min(rest.find('/'), rest.find_first_of("?#"));
    auto authority = rest.substr(0, std::min(authority_end, rest.size()));
    if (auto status = read_authority(authority, out); !status) return std::unexpected(status.error());
    rest.remove_prefix(authority.size());
    path_end = rest.find_first_of("?#");
    out.path = std::string(rest.substr(0, path_end));
    if (out.path.empty()) out.path = "/";
    return out;
}

// An address that cannot be parsed counts as no match. The query and fragment are already cut off,
// so they cannot affect the path test.
bool is_drive_main_page(const WebAddress& drive, std::string_view page_url) {
    auto page = parse_web_address(page_url);
    return page && page->same_origin(drive) && page->path.starts_with("/disk/main");
}

}  // namespace vextral::commands::window
