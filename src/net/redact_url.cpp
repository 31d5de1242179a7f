/*
 * Copies a URL pair by pair after its first '?', dropping what follows a listed key:
 * "?a=1&sekey=x&b=2" becomes "?a=1&sekey=&b=2".
 */
#include "net/redact_url.h"

#include <array>

namespace vextral::net {

std::string redact_url(std::string_view url) {
    static constexpr std::array<std::string_view, 2> kSecretKeys = {"bdstoken=", "sekey="};
    auto query = url.find('?');
    if (query == std::string_view::npos) return std::string(url);
    std::string out(url.substr(0, query + 1));
    auto rest = url.substr(query + 1);
    bool first = true;
    while (true) {
        auto amp = rest.find('&');
        auto pair = rest.substr(0, amp);
        // The separator goes before each pair but the first, so empty pairs keep their place and
        // "?a&" stays "?a&".
        if (!first) out += '&';
        first = false;
        bool secret = false;
        for (auto key : kSecretKeys) {
            if (pair.starts_with(key)) {
                out += key;
                secret = true;
                break;
            }
        }
        if (!secret) out += pair;
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return out;
}

}  // namespace vextral::net
