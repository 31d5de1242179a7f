#pragma once
// Header values reach us from outside text (pasted cookies, share ids); a CR,
// LF or NUL in one would let it add headers of its own, so such a request is
// refused before it is sent.

#include <string_view>

namespace vextral::net {

inline bool is_valid_header_value(std::string_view value) noexcept {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace vextral::net
