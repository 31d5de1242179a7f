#pragma once
// The two text edits that rename rules are made of, shared by batch renames and
// sync runs: every occurrence of a plain text, and every match of a regular
// expression with "$" references in the replacement.
//
// Replacement references: "$$" is one dollar sign; "$" followed by the longest
// run of ASCII letters, digits and "_", or by a name in braces, names a group
// by number (all digits) or by name; a group that does not exist or did not
// take part gives nothing; a "$" that starts no reference stays as it is. So
// "$1_x" names the group "1_x", and "${1}_x" is group 1 followed by "_x".

#include <cstddef>
#include <string>
#include <string_view>

#include <re2/re2.h>

namespace vextral::common {

// Bytes of the UTF-8 character starting at `pos`; 1 for a stray byte, so a
// text that is not valid UTF-8 is still walked to its end.
std::size_t utf8_char_length(std::string_view text, std::size_t pos);

// Every occurrence of `pattern`, left to right, replaced. An empty pattern
// occurs at every character boundary, both ends included.
std::string replace_text(std::string_view name, std::string_view pattern, std::string_view replacement);

// Every match of `re`, left to right and not overlapping, replaced with the
// references expanded. An empty match right where the previous match ended is
// not a new match.
std::string replace_regex(const RE2& re, std::string_view name, std::string_view replacement);

// `text` put before the last "." of `name` ("a.tar.gz" gives "a.tar" + text +
// ".gz", ".env" gives text + ".env"), or after a name without one.
std::string insert_before_last_dot(std::string_view name, std::string_view text);

// The longest name the drive takes, in characters.
inline constexpr std::size_t kMaxNameCharacters = 255;

// A name the drive may be asked to take: not empty, not "." or "..", no "/",
// at most kMaxNameCharacters characters.
bool is_sendable_name(const std::string& name);

// Accepts the "(?<name>" spelling of a named group, which RE2 knows only as
// "(?P<name>"; every rule compiled from the interface goes through it.
std::string normalise_group_syntax(const std::string& pattern);

}  // namespace vextral::common
