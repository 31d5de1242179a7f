/*
 * Looks up and decodes the parts of a request that has already been parsed. Lookups scan in order
 * of arrival, so the first of several equal names wins, except in headers_named, which keeps them
 * all. The query is stored raw and decoded only after it is split, so an escaped "%26" stays
 * inside its value instead of separating two parameters.
 */
#include "platform/http/http_message.h"

#include <cctype>

namespace vextral::platform::http {
namespace {
// Returns -1 for a character that is no hex digit, which percent_decode uses to leave the escape
// alone.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: std::tolower is undefined for a negative char other than EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must be present, so a trailing "%4" is copied as it is. Decoded output is
        // not scanned again: "%2541" becomes "%41", and "%2B" stays a plus even when plus_is_space
        // is set.
        if (c == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(plus_is_space && c == '+' ? ' ' : c);
    }
    return out;
}

// The pointer leads into headers and is valid only while that vector is unchanged.
const std::string* Request::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (equals_ignoring_case(h.name, name)) return &h.value;
    }
    return nullptr;
}

// The views point into the stored values, so the request must outlive them.
std::vector<std::string_view> Request::headers_named(std::string_view name) const {
    std::vector<std::string_view> found;
    for (const auto& h : headers) {
        if (equals_ignoring_case(h.name, name)) found.push_back(h.value);
    }
    return found;
}

std::optional<std::string> Request::query_param(std::string_view name) const {
    std::string_view rest = query;
    while (!rest.empty()) {
        auto end = rest.find('&');
        auto pair = rest.substr(0, end);
        // The rest moves on before the name is tested, so the continue below cannot loop on the
        // same pair.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        auto eq = pair.find('=');
        if (percent_decode(pair.substr(0, eq), true) != name) continue;
        // Both "a" and "a=" give an empty string, distinct from nullopt for an absent name. Only
        // the first '=' splits: "a=b=c" yields "b=c".
        return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true);
    }
    return std::nullopt;
}

}  // namespace vextral::platform::http
