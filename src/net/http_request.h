#pragma once
// One request as the drive clients build it: every header is set per request,
// nothing is added from a cookie store.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vextral::net {

enum class HttpMethod { Get, Post };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    // Sent in this order. A value holding CR, LF or NUL refuses the whole request.
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // Replaces the client's default User-Agent for this request only.
    std::optional<std::string> user_agent;
};

}  // namespace vextral::net
