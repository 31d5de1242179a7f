#pragma once
// The answer of one request: status, the Set-Cookie pairs of the final answer
// (after redirects) and the body decoded to UTF-8 text.

#include <string>
#include <vector>

#include "net/set_cookie.h"

namespace vextral::net {

struct HttpResponse {
    int status = 0;
    std::string content_type;
    std::vector<SetCookie> cookies;
    std::string body;

    bool is_success() const { return status >= 200 && status < 300; }
};

}  // namespace vextral::net
