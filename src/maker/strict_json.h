#pragma once
// A JSON reader that refuses what a lenient one lets through: a member given
// twice in one object, text after the value other than white space, and text
// that is not UTF-8. Member order is kept, so values can be passed on as sent.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vextral::maker {

std::optional<nlohmann::ordered_json> parse_strict_json(std::string_view text);

}  // namespace vextral::maker
