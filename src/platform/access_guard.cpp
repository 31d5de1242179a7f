/*
 * Judges a request by its method, path and headers alone and returns the first rule it breaks, or
 * nothing if it may pass. Host, Origin and body rules run for every path; after them the path
 * decides what else is asked: the key path needs the cookie, session paths need cookie and page
 * key, and other paths pass. The port and both secrets are set at construction and only read
 * afterwards.
 */
#include "platform/access_guard.h"

#include <cctype>

#include <fmt/format.h>

#include "platform/random_token.h"

namespace vextral::platform {
namespace {
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool is_json_content_type(std::string_view value) {
    auto media = trim(value.substr(0, value.find(';')));
    // The literal below has 16 characters, so this test also keeps the index inside it.
    // "Application/JSON; charset=utf-8" is cut at the semicolon to 16 characters and matches.
    if (media.size() != 16) return false;
    for (std::size_t i = 0; i < media.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(media[i])) != "application/json"[i]) return false;
    }
    return true;
}
}  // namespace

AccessGuard::AccessGuard(std::uint16_t port, std::string session, std::string page_key)
    : port_(port), session_(std::move(session)), page_key_(std::move(page_key)) {}

bool AccessGuard::needs_session(std::string_view path) { return path.starts_with("/ipc/") || path == "/events"; }

std::string AccessGuard::cookie_name() const { return fmt::format("vextral_session_{}", port_); }

std::string AccessGuard::session_cookie() const {
    return fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", cookie_name(), session_);
}

bool AccessGuard::host_allowed(const std::string& host) const {
    // The port has to be present: with port 8080, "localhost:8080" matches and a bare "localhost"
    // does not.
    return host == fmt::format("127.0.0.1:{}", port_) || host == fmt::format("localhost:{}", port_);
}

bool AccessGuard::has_session(const std::vector<std::string>& cookie_headers) const {
    const auto name = cookie_name();
    bool found = false;
    for (std::string_view header : cookie_headers) {
        while (!header.empty()) {
            auto end = header.find(';');
            auto pair = trim(header.substr(0, end));
            // Advances before the name test, so the continue below cannot loop on the same pair.
            // Without a further semicolon the header becomes empty and the loop ends.
            header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
            auto eq = pair.find('=');
            if (eq == std::string_view::npos || trim(pair.substr(0, eq)) != name) continue;
            // Every cookie of our name is compared, so no early exit tells which one matched.
            found = constant_time_equals(trim(pair.substr(eq + 1)), session_) || found;
        }
    }
    return found;
}

std::optional<Refusal> AccessGuard::check(const RequestFacts& request) const {
    if (!request.host || !host_allowed(*request.host)) return Refusal{403, "foreign Host"};
    if (request.origin && *request.origin != "http://" + *request.host) return Refusal{403, "foreign Origin"};
    const bool ipc = request.path.starts_with("/ipc/");
    if (request.offers_body && !ipc) return Refusal{413, "body on a path that takes none"};
    // Has to come before the needs_session test, which is false for this path and would let it
    // through without a cookie.
    if (request.path == kPageKeyPath) {
        // The key is what it fetches; its handover code is checked where it is answered.
        if (request.method != "GET") return Refusal{405, "method not allowed"};
        if (request.fetch_site && *request.fetch_site != "same-origin") return Refusal{403, "not a same-origin fetch"};
        if (!has_session(request.cookie_headers)) return Refusal{401, "no valid session cookie"};
        return std::nullopt;
    }
    if (!needs_session(request.path)) return std::nullopt;
    if (ipc && request.method != "POST") return Refusal{405, "method not allowed"};
    if (!ipc && request.method != "GET") return Refusal{405, "method not allowed"};
    // Another port of this host is same-site, not same-origin.
    if (request.fetch_site && *request.fetch_site != "same-origin") return Refusal{403, "not a same-origin fetch"};
    if (!has_session(request.cookie_headers)) return Refusal{401, "no valid session cookie"};
    if (!request.page_key || !constant_time_equals(*request.page_key, page_key_)) {
        return Refusal{401, "no valid page key"};
    }
    if (ipc && !(request.content_type && is_json_content_type(*request.content_type))) {
        return Refusal{415, "POST without application/json"};
    }
    return std::nullopt;
}

}  // namespace vextral::platform
