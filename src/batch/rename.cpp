/*
 * Applies an ordered list of text edits to one entry name and reads those edits from JSON. Each
 * rule works on the result of the one before, so their order matters. The readers bound the
 * pattern and the replacement, which limits how much a single rule can add before
 * apply_rename_rules looks at the size. A regex that does not compile is passed over silently when
 * applied; regex_rule_error compiles the same normalised pattern and is the way to learn of it.
 */
#include "batch/rename.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <re2/re2.h>

#include "common/command_args.h"
#include "batch/record_reader.h"
#include "common/text_replace.h"

namespace vextral::batch {
namespace {

std::string replace_regex(const std::string& name, const std::string& pattern, const std::string& replacement) {
    RE2 re(common::normalise_group_syntax(pattern), RE2::Quiet);
    if (!re.ok()) return name;
    return common::replace_regex(re, name, replacement);
}

std::string apply_rule(const std::string& name, const RenameRule& rule) {
    const std::string replacement = rule.replacement.value_or("");
    if (rule.rule_type == "replace") return common::replace_text(name, rule.pattern, replacement);
    if (rule.rule_type == "regex") return replace_regex(name, rule.pattern, replacement);
    if (rule.rule_type == "prefix") return rule.pattern + name;
    if (rule.rule_type == "suffix") return common::insert_before_last_dot(name, rule.pattern);
    // This type ignores the replacement, and an empty pattern leaves the name as it is.
    if (rule.rule_type == "remove") return rule.pattern.empty() ? name : common::replace_text(name, rule.pattern, "");
    return name;
}

}  // namespace

std::string apply_rename_rules(const std::string& name, const std::vector<RenameRule>& rules) {
    // With rule texts bounded, one rule makes at most a few megabytes of this.
    constexpr std::size_t kWorkingLimit = 16 * common::kMaxNameCharacters;
    std::string working = name;
    for (const auto& rule : rules) {
        working = apply_rule(working, rule);
        // Tested after the rule has run, so the returned name may itself exceed the limit; what is
        // dropped is every rule after it.
        if (working.size() > kWorkingLimit) break;
    }
    return working;
}

std::optional<std::string> regex_rule_error(const RenameRule& rule) {
    if (rule.rule_type != "regex") return std::nullopt;
    RE2 re(common::normalise_group_syntax(rule.pattern), RE2::Quiet);
    if (re.ok()) return std::nullopt;
    return re.error();
}

std::expected<RenameRule, std::string> read_rename_rule(const nlohmann::json& value) {
    using Read = std::expected<RenameRule, std::string>;
    return read_record<RenameRule>(value, "RenameRule", 3, [&](const RecordFields& fields) -> Read {
        RenameRule rule;
        rule.rule_type = fields.text("rule_type", 0);
        rule.pattern = fields.text("pattern", 1);
        // A missing key and a null both leave the replacement unset, which apply_rule takes as an
        // empty text.
        if (value.is_array() || fields.find("replacement", 2)) rule.replacement = fields.optional_text("replacement", 2);
        // Sizes are in bytes, so a Chinese character counts as three in UTF-8. A text of exactly
        // the limit still passes.
        if (rule.pattern.size() > kMaxRuleTextBytes || rule.replacement.value_or("").size() > kMaxRuleTextBytes) {
            return std::unexpected(fmt::format("规则文本过长: 匹配和替换文本各最多 {} 字节", kMaxRuleTextBytes));
        }
        return rule;
    });
}

std::expected<std::vector<RenameRule>, std::string> read_rename_rules(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(common::invalid_type(value, "a sequence"));
    std::vector<RenameRule> rules;
    for (const auto& element : value) {
        auto rule = read_rename_rule(element);
        // The first bad rule refuses the whole list, so no caller applies a shortened one. An
        // empty array is a valid list without rules.
        if (!rule) return std::unexpected(rule.error());
        rules.push_back(std::move(*rule));
    }
    return rules;
}

}  // namespace vextral::batch
