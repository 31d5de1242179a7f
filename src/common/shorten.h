#pragma once
// Outside text that is echoed into a message or a log line is cut to a bound,
// so a 10 MB argument never comes back or lands in a log whole.

#include <cstddef>
#include <string>
#include <string_view>

namespace vextral::common {

// `text` when it fits in `max_bytes`, else its head cut on a character
// boundary followed by "…(已截断)"; the result stays within `max_bytes`.
std::string shorten(std::string_view text, std::size_t max_bytes);

}  // namespace vextral::common
