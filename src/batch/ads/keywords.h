#pragma once
// The keywords of the advertisement runs: plain, case-sensitive pieces of a name.

#include <string>
#include <string_view>
#include <vector>

namespace vextral::batch {

// True when `text` holds nothing but white space (the interface's trim set:
// ASCII white space, no-break and ideographic spaces, line separators), or nothing.
bool is_blank(std::string_view text);

// The keywords a run may use: blank ones are dropped, since an empty piece is
// part of every name. The others stay as given, in order.
std::vector<std::string> usable_keywords(const std::vector<std::string>& keywords);

// The first of `keywords` that `name` contains, byte for byte; null when none.
const std::string* first_keyword_in(std::string_view name, const std::vector<std::string>& keywords);

}  // namespace vextral::batch
