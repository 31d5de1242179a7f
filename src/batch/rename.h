#pragma once
// Rename rules: an ordered list of text edits applied to one entry name.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/text_replace.h"

namespace vextral::batch {

struct RenameRule {
    std::string rule_type;  // "replace", "regex", "prefix", "suffix", "remove"; others do nothing
    std::string pattern;
    std::optional<std::string> replacement;
};

// A rule's pattern or replacement longer than this could never help make a name.
inline constexpr std::size_t kMaxRuleTextBytes = 4 * common::kMaxNameCharacters;

// Applies `rules` in order to `name`. Never fails: an unknown rule type or a
// regular expression that does not compile leaves the name as it stands. A
// name grown past a few thousand bytes can never be sent, so the rules stop
// there: no rule list grows one name without bound.
std::string apply_rename_rules(const std::string& name, const std::vector<RenameRule>& rules);

// RE2's reason when the pattern of a "regex" rule does not compile; nullopt
// for a pattern that does and for every other rule type.
std::optional<std::string> regex_rule_error(const RenameRule& rule);

// Reads one rule (object or [rule_type, pattern, replacement]) or a list of them.
// The error is the reader's text, e.g. "missing field `pattern`", or says the
// rule's text is longer than kMaxRuleTextBytes.
[[nodiscard]] std::expected<RenameRule, std::string> read_rename_rule(const nlohmann::json& value);
[[nodiscard]] std::expected<std::vector<RenameRule>, std::string> read_rename_rules(const nlohmann::json& value);

}  // namespace vextral::batch
