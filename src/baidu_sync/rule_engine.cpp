/*
 * Compiles regex rules up front and then answers name matches by rule index. Creation fills a
 * pattern list parallel to the rules, with null slots for the other modes. Matching and pattern
 * lookup use one index for both lists, so their length and order must stay equal.
 */
#include "baidu_sync/rule_engine.h"

#include "common/text_replace.h"

namespace vextral::baidu_sync {

std::expected<std::shared_ptr<const RE2>, std::string> compile_rule_pattern(const std::string& pattern) {
    // Quiet stops RE2 logging a bad pattern; the error reaches the caller only through the
    // returned string.
    auto compiled = std::make_shared<const RE2>(common::normalise_group_syntax(pattern), RE2::Quiet);
    if (!compiled->ok()) return std::unexpected(compiled->error());
    return compiled;
}

bool glob_matches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern == "*") return true;
    // Dropping only the star keeps the dot: "*.mp4" accepts "a.mp4" but not "amp4".
    if (pattern.starts_with("*.")) return name.ends_with(pattern.substr(1));
    // For "**" the text between the stars is empty, which is found in every name.
    if (pattern.size() >= 2 && pattern.starts_with('*') && pattern.ends_with('*')) {
        return name.find(pattern.substr(1, pattern.size() - 2)) != std::string_view::npos;
    }
    if (pattern.starts_with('*')) return name.ends_with(pattern.substr(1));
    if (pattern.ends_with('*')) return name.starts_with(pattern.substr(0, pattern.size() - 1));
    return name == pattern;
}

std::expected<RuleEngine, std::string> RuleEngine::create(std::vector<SyncRule> rules) {
    std::vector<std::shared_ptr<const RE2>> patterns(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].match_mode != MatchMode::Regex) continue;
        auto compiled = compile_rule_pattern(rules[i].pattern);
        if (!compiled) return std::unexpected(compiled.error());
        patterns[i] = std::move(*compiled);
    }
    return RuleEngine(std::move(rules), std::move(patterns));
}

bool RuleEngine::matches(std::size_t index, std::string_view name, bool is_dir) const {
    if (index >= rules_.size()) return false;
    const auto& rule = rules_[index];
    if (rule.target == RuleTarget::File && is_dir) return false;
    if (rule.target == RuleTarget::Directory && !is_dir) return false;
    switch (rule.match_mode) {
        case MatchMode::Regex:
            // Passing pointer and length spares a copy and needs no terminating null in the name.
            return patterns_[index] && RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), *patterns_[index]);
        case MatchMode::Exact: return name == rule.pattern;
        case MatchMode::Contains: return name.find(rule.pattern) != std::string_view::npos;
        case MatchMode::Glob: return glob_matches(rule.pattern, name);
    }
    return false;
}

const RE2* RuleEngine::compiled_pattern(std::size_t index) const {
    // The engine keeps ownership, so the pointer must not outlive it and the copies sharing its
    // patterns.
    return index < patterns_.size() ? patterns_[index].get() : nullptr;
}

}  // namespace vextral::baidu_sync
