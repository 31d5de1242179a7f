/*
 * Encodes bytes for queries and form bodies, one byte at a time, so a multi-byte UTF-8 character
 * becomes several escapes.
 */
#include "file_api/percent_encode.h"

namespace vextral::file_api {
namespace {

bool is_alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

void append_escape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

}  // namespace

std::string percent_encode(std::string_view value) {
    std::string out;
    // Three output characters per byte is the worst case, so the loop never reallocates.
    out.reserve(value.size() * 3);
    for (unsigned char c : value) {
        if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out += static_cast<char>(c);
        else append_escape(out, c);
    }
    return out;
}

// Differs from percent_encode on three characters: "a b~*" gives "a+b%7E*" here and "a%20b~%2A"
// there.
std::string form_urlencode(std::string_view value) {
    std::string out;
    out.reserve(value.size() * 3);
    for (unsigned char c : value) {
        if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
        else if (c == ' ') out += '+';
        else append_escape(out, c);
    }
    return out;
}

}  // namespace vextral::file_api
