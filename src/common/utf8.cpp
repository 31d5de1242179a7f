/*
 * Answers questions about UTF-8 text by decoding it strictly, one code point at a time. The three
 * public functions share that decoder and differ in what a malformed byte means: invalid, not
 * blank, or part of a word.
 */
#include "common/utf8.h"

#include <cstdint>
#include <optional>

namespace vextral::common {
namespace {

// Decodes the code point at `pos` and advances it; nullopt on a malformed sequence.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // Returning before pos moves means a caller that carries on after a failure must advance by
    // itself.
    if (length == 0 || pos + length > text.size()) return std::nullopt;
    // The shift keeps only the lead byte's payload bits. E4 B8 AD starts as 4, becomes 0x138, then
    // 0x4E2D.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = byte(pos + i);
        if ((next >> 6) != 0x2) return std::nullopt;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by length: C0 80 decodes to 0, below the two-byte minimum of 0x80, and
    // is refused.
    if (cp < kMinimum[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
    pos += length;
    return cp;
}

bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (!next_code_point(text, pos)) return false;
    }
    return true;
}

// Empty text is blank.
bool is_blank(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        auto cp = next_code_point(text, pos);
        if (!cp || !is_white_space(*cp)) return false;
    }
    return true;
}

std::size_t count_words(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < text.size();) {
        auto cp = next_code_point(text, pos);
        if (!cp) ++pos;  // a malformed byte is part of a word
        bool white = cp && is_white_space(*cp);
        // A word is counted at its first character, so text without white space is one word,
        // however long.
        if (!white && !in_word) ++words;
        in_word = !white;
    }
    return words;
}

}  // namespace vextral::common
