/*
 * Splits query strings and form bodies into decoded key/value pairs. parse_pairs cuts at "&" and
 * at the first "=" before percent_decode runs on each half, so an encoded "%26" or "%3D" stays
 * part of its key or value.
 */
#include "fakes/fake_form.h"

namespace vextral::fakes {

std::string percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A "%" without two hex digits after it is copied as it stands. "%4A" gives 4 * 16 + 10 =
        // 74, the letter "J".
        if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::multimap<std::string, std::string> parse_pairs(std::string_view text, bool plus_is_space) {
    std::multimap<std::string, std::string> pairs;
    while (!text.empty()) {
        auto amp = text.find('&');
        auto pair = text.substr(0, amp);
        auto eq = pair.find('=');
        auto key = percent_decode(pair.substr(0, eq), plus_is_space);
        // A key without "=" gets an empty value; for "a=b=c" the value is "b=c".
        auto value = eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), plus_is_space);
        if (!key.empty()) pairs.emplace(std::move(key), std::move(value));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return pairs;
}

}  // namespace vextral::fakes
