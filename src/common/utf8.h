#pragma once
// Checks on outside text that must be UTF-8 before it becomes a path or an event.

#include <cstddef>
#include <string_view>

namespace vextral::common {

bool is_valid_utf8(std::string_view text);
// True when `text` (valid UTF-8) holds nothing but Unicode white space.
bool is_blank(std::string_view text);
// The number of runs of characters between Unicode white space (a malformed
// byte counts as a character).
std::size_t count_words(std::string_view text);

}  // namespace vextral::common
