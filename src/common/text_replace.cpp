/*
 * Edits names by plain text or regular expression and checks whether the result can be sent. Both
 * replacers copy the untouched stretches of the name and the replacements into a new string, and
 * never search text they have just inserted. For a regex, each match's groups go to
 * expand_replacement, which resolves the "$" references. Walking by whole UTF-8 characters is
 * shared by the empty-match handling and the length check.
 */
#include "common/text_replace.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace vextral::common {
namespace {

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The group a "$" reference names: a number, or a group's name.
std::string_view group_text(const RE2& re, std::string_view reference, const std::vector<re2::StringPiece>& groups) {
    std::size_t index = 0;
    // Fewer than ten digits keeps the number within what stoul can hold, so it cannot throw. A
    // longer run of digits is looked up as a name instead.
    bool numeric = !reference.empty() && reference.size() < 10 &&
                   std::all_of(reference.begin(), reference.end(),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (numeric) {
        index = std::stoul(std::string(reference));
    } else {
        const auto& names = re.NamedCapturingGroups();
        auto it = names.find(std::string(reference));
        if (it == names.end()) return {};
        index = static_cast<std::size_t>(it->second);
    }
    // A null data pointer marks a group that took no part in the match. Index 0 is the whole
    // match.
    if (index >= groups.size() || groups[index].data() == nullptr) return {};
    return {groups[index].data(), groups[index].size()};
}

void expand_replacement(const RE2& re, std::string_view replacement, const std::vector<re2::StringPiece>& groups,
                        std::string& out) {
    for (std::size_t pos = 0; pos < replacement.size();) {
        char c = replacement[pos];
        // A dollar sign at the very end has nothing to refer to and is copied like any other
        // character.
        if (c != '$' || pos + 1 == replacement.size()) {
            out += c;
            ++pos;
            continue;
        }
        char next = replacement[pos + 1];
        if (next == '$') {
            out += '$';
            // Both dollars are consumed, so "$$1" gives the literal text "$1" and not group 1.
            pos += 2;
        } else if (next == '{') {
            auto close = replacement.find('}', pos + 2);
            // An unclosed "${" or an empty "${}" is no reference. Only the dollar is written and
            // the scan moves by one, so the brace and what follows are copied as ordinary text.
            if (close == std::string_view::npos || close == pos + 2) {
                out += '$';
                ++pos;
                continue;
            }
            out += group_text(re, replacement.substr(pos + 2, close - pos - 2), groups);
            pos = close + 1;
        } else {
            auto end = pos + 1;
            while (end < replacement.size() && is_word_char(replacement[end])) ++end;
            if (end == pos + 1) {
                out += '$';
                ++pos;
                continue;
            }
            out += group_text(re, replacement.substr(pos + 1, end - pos - 1), groups);
            pos = end;
        }
    }
}

}  // namespace

// Needs pos inside the text. The result is at least 1, which guarantees that loops advancing by it
// come to an end.
std::size_t utf8_char_length(std::string_view text, std::size_t pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    // A character cut off by the end of the text counts as a single stray byte, so callers never
    // step past the end.
    if (pos + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

std::string replace_text(std::string_view name, std::string_view pattern, std::string_view replacement) {
    std::string result;
    if (pattern.empty()) {
        // With "-" as the replacement, "ab" becomes "-a-b-"; the last one is added after the loop.
        for (std::size_t pos = 0; pos < name.size();) {
            auto length = utf8_char_length(name, pos);
            result += replacement;
            result.append(name, pos, length);
            pos += length;
        }
        return result.append(replacement);
    }
    std::size_t from = 0;
    for (auto at = name.find(pattern); at != std::string_view::npos; at = name.find(pattern, from)) {
        result.append(name, from, at - from);
        result += replacement;
        // Searching resumes behind the match, so matches do not overlap: replacing "aa" by "b" in
        // "aaa" gives "ba".
        from = at + pattern.size();
    }
    return result.append(name, from);
}

// Replacing "a*" by "-" in "baac" gives "-b-c-": an empty match at 0, "aa" from 1 to 3, an empty
// match at 3 that is skipped because the last one ended there, and an empty match at the end.
std::string replace_regex(const RE2& re, std::string_view name, std::string_view replacement) {
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(re.NumberOfCapturingGroups()) + 1);
    // The whole name is matched from an offset instead of a substring, so "^" still means the
    // start of the name. The groups point into the name's own bytes, which is how offsets are
    // computed from them.
    const re2::StringPiece text(name.data(), name.size());
    std::string result;
    std::size_t copied = 0;  // bytes of `name` already in `result`
    std::size_t search = 0;
    std::optional<std::size_t> last_match_end;
    while (search <= name.size() &&
           re.Match(text, search, name.size(), RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size()))) {
        auto start = static_cast<std::size_t>(groups[0].data() - name.data());
        auto end = start + groups[0].size();
        if (start == end) {
            // An empty match must push the search on or it would be found again forever. It moves
            // by a whole character, and at the end of the name by one, which stops the loop.
            search = end < name.size() ? end + utf8_char_length(name, end) : end + 1;
            // Nothing is copied here; the skipped character stays between copied and the next
            // match and is written then.
            if (last_match_end == end) continue;
        } else {
            search = end;
        }
        last_match_end = end;
        result.append(name, copied, start - copied);
        expand_replacement(re, replacement, groups, result);
        copied = end;
    }
    return result.append(name, copied);
}

std::string insert_before_last_dot(std::string_view name, std::string_view text) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) dot = name.size();
    std::string result(name.substr(0, dot));
    result += text;
    return result.append(name.substr(dot));
}

std::string normalise_group_syntax(const std::string& pattern) {
    std::string out;
    bool in_class = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // An escaped pair is copied whole, so "\(" opens no group and "\]" closes no class.
        if (c == '\\' && i + 1 < pattern.size()) {
            out += c;
            out += pattern[++i];
            continue;
        }
        if (in_class) {
            if (c == ']') in_class = false;
        } else if (c == '[') {
            // Inside a character class "(?<" is just a set of characters and must stay untouched.
            in_class = true;
        } else if (c == '(' && pattern.compare(i, 3, "(?<") == 0 && i + 3 < pattern.size() &&
                   (std::isalpha(static_cast<unsigned char>(pattern[i + 3])) || pattern[i + 3] == '_')) {
            // Requiring a letter or "_" after "(?<" leaves lookbehinds such as "(?<=" as written.
            // "(?<y>a)" becomes "(?P<y>a)"; the index skips two characters here and the loop a
            // third.
            out += "(?P<";
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

bool is_sendable_name(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    std::size_t characters = 0;
    // Counts characters, not bytes, so 255 three-byte characters pass at 765 bytes. Each malformed
    // byte counts as one.
    for (std::size_t pos = 0; pos < name.size(); pos += utf8_char_length(name, pos)) ++characters;
    return characters <= kMaxNameCharacters;
}

}  // namespace vextral::common
