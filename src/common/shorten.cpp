/*
 * Cuts long text to a byte budget and marks the cut.
 */
#include "common/shorten.h"

namespace vextral::common {
namespace {
constexpr std::string_view kCutMark = "…(已截断)";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::string shorten(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    // The mark's own bytes come out of the budget. Stepping back over continuation bytes then
    // keeps a multi-byte character from being split.
    std::size_t keep = max_bytes > kCutMark.size() ? max_bytes - kCutMark.size() : 0;
    while (keep > 0 && is_continuation_byte(text[keep])) --keep;
    std::string out(text.substr(0, keep));
    out.append(kCutMark);
    return out;
}

}  // namespace vextral::common
