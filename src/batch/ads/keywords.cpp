#include "batch/ads/keywords.h"

#include <algorithm>
#include <array>

namespace vextral::batch {
namespace {

// The UTF-8 forms of the white space beyond ASCII that the interface trims.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
    "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\ufeff",
};

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The length of the white space at the start of `text`, 0 when there is none.
std::size_t leading_space(std::string_view text) {
    if (is_ascii_space(text.front())) return 1;
    for (auto space : kWideSpaces) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

}  // namespace

bool is_blank(std::string_view text) {
    while (!text.empty()) {
        auto length = leading_space(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::vector<std::string> usable_keywords(const std::vector<std::string>& keywords) {
    std::vector<std::string> kept;
    std::copy_if(keywords.begin(), keywords.end(), std::back_inserter(kept),
                 [](const std::string& keyword) { return !is_blank(keyword); });
    return kept;
}

const std::string* first_keyword_in(std::string_view name, const std::vector<std::string>& keywords) {
    for (const auto& keyword : keywords) {
        if (name.find(keyword) != std::string_view::npos) return &keyword;
    }
    return nullptr;
}

}  // namespace vextral::batch
