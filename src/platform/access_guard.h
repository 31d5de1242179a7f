#pragma once
// Who may use the loopback bridge. Any process on this machine, and any web
// page the user visits, can reach 127.0.0.1, so every request is checked
// before a handler sees it, and before its body is read: the Host (against
// DNS rebinding), the Origin and Sec-Fetch-Site (against other pages), the
// session cookie and the page key (against other local programs), and the
// content type of a POST (a cross-site form cannot send JSON). A body is
// taken only by a call of the session: any other request that offers one is
// refused unread.
//
// The cookie alone opens nothing: browsers send a cookie to every port of
// its host, so a service on another loopback port that the browser visits
// receives it. The page key is fetched once from kPageKeyPath, with the
// cookie and the code of the swap's handover (platform/key_handover.h), kept
// by the page in its origin's own storage (one per port) and sent as a header.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vextral::platform {

// The parts of a request the rules look at.
struct RequestFacts {
    std::string method;
    std::string path;
    std::optional<std::string> host;
    std::optional<std::string> origin;
    std::optional<std::string> content_type;
    std::optional<std::string> fetch_site;  // Sec-Fetch-Site
    std::optional<std::string> page_key;    // the page key header
    std::vector<std::string> cookie_headers;
    bool offers_body = false;  // a Content-Length above 0, or a chunked body
};

struct Refusal {
    int status;
    std::string reason;  // for the log; never holds a header value or the body
};

class AccessGuard {
public:
    // The header that carries the page key.
    static constexpr std::string_view kPageKeyHeader = "X-Vextral-Key";
    // Where the page fetches its key: GET, with the cookie, from the page itself.
    static constexpr std::string_view kPageKeyPath = "/page-key";

    // `session` is the cookie's own value and `page_key` the page's, each
    // random and derived from nothing: a leaked cookie gives neither the key
    // nor an address away, nor an address either of them.
    AccessGuard(std::uint16_t port, std::string session, std::string page_key);

    // Empty when the request may go on to its handler.
    std::optional<Refusal> check(const RequestFacts& request) const;

    // The name of the session cookie; it carries the port, because browsers
    // share cookies between ports of one host.
    std::string cookie_name() const;
    // The Set-Cookie value the start token is swapped for.
    std::string session_cookie() const;
    static bool needs_session(std::string_view path);
    // Whether the Cookie headers carry the session.
    bool has_session(const std::vector<std::string>& cookie_headers) const;

private:
    bool host_allowed(const std::string& host) const;

    std::uint16_t port_;
    std::string session_;
    std::string page_key_;
};

}  // namespace vextral::platform
