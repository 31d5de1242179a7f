#pragma once
// A Set-Cookie header read as a name, a value and whether it asks to expire
// the cookie. The value is kept exactly as sent (never decoded).

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace vextral::net {

struct SetCookie {
    std::string name;
    std::string value;
    bool expires_now = false;  // Max-Age <= 0, or an Expires date in the past
};

// The cookie of one Set-Cookie header value; none when it has no "name=" part.
std::optional<SetCookie> parse_set_cookie(std::string_view header_value, std::time_t now);

}  // namespace vextral::net
