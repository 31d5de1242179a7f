#pragma once
// Reply bodies quoted in failure lines and messages, where an operation asks
// for an excerpt: the longest prefix of at most 500 bytes that ends on a
// character boundary (a character at the cut is left out whole).

#include <cstddef>
#include <string_view>

namespace vextral::file_api {

inline std::string_view body_excerpt(std::string_view body, std::size_t max_bytes = 500) {
    if (body.size() <= max_bytes) return body;
    std::size_t cut = max_bytes;
    // Back up over continuation bytes to the start of the character at the cut.
    while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
    return body.substr(0, cut);
}

}  // namespace vextral::file_api
