#pragma once
// Query strings and form bodies as the fake drive reads them.

#include <map>
#include <string>
#include <string_view>

namespace vextral::fakes {

std::string percent_decode(std::string_view text, bool plus_is_space);

// Keys to their first value; `plus_is_space` for WHATWG form bodies.
std::multimap<std::string, std::string> parse_pairs(std::string_view text, bool plus_is_space = false);

inline std::string first_value(const std::multimap<std::string, std::string>& pairs, const std::string& key,
                               std::string fallback = {}) {
    auto it = pairs.find(key);
    return it == pairs.end() ? fallback : it->second;
}

}  // namespace vextral::fakes
