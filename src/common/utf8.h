#pragma once
// Checks on outside text that must be UTF-8 before it becomes a path or an event.

#include <string_view>

namespace vextral::common {

bool is_valid_utf8(std::string_view text);
// True when `text` (valid UTF-8) holds nothing but Unicode white space.
bool is_blank(std::string_view text);

}  // namespace vextral::common
