#pragma once
// Who may use the loopback bridge. Any process on this machine, and any web
// page the user visits, can reach 127.0.0.1, so every request is checked
// before a handler sees it: the Host (against DNS rebinding), the Origin
// (against other pages), the session cookie (against other local programs)
// and the content type of a POST (a cross-site form cannot send JSON).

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
    std::vector<std::string> cookie_headers;
};

struct Refusal {
    int status;
    std::string reason;  // for the log; never holds a header value or the body
};

class AccessGuard {
public:
    // `session` is the cookie's own value, never derived from a start
    // token: a leaked cookie does not give an address away, nor an address
    // the cookie.
    AccessGuard(std::uint16_t port, std::string session);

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
};

}  // namespace vextral::platform
