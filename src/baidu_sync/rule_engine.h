#pragma once
// The compiled rules of one run: built once from the task's rule list, then
// asked, for rule i, whether a file or folder name matches it. The engine
// ignores `enabled`, `rule_type` and `action`; the run picks the rules it
// needs. Immutable after construction, so the directory jobs of a run share
// it without a lock.
//
// Matching, in order: an index past the list is false; a "file" rule never
// matches a folder and a "directory" rule never a file; then by mode:
//   regex    RE2 search anywhere in the name ("^", "$" anchor); RE2's \d \w
//            \s \b are ASCII-only, look-around and back-references do not
//            compile;
//   exact    the name equals the pattern;
//   contains the pattern occurs in the name ("" occurs everywhere);
//   glob     "" matches only ""; "*" everything; "*.x" ends with ".x";
//            "*x*" contains "x"; "*x" ends with "x"; "x*" starts with "x";
//            anything else equals. A "*" inside the pattern, "?" and brackets
//            are plain characters, and "*.*" is an ends-with of ".*".
// Comparisons are byte for byte and case-sensitive.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "baidu_sync/sync_rule.h"

namespace vextral::baidu_sync {

class RuleEngine {
public:
    // Compiles the pattern of every "regex" rule, disabled ones included. The
    // first that does not compile fails construction with RE2's message.
    [[nodiscard]] static std::expected<RuleEngine, std::string> create(std::vector<SyncRule> rules);

    bool matches(std::size_t index, std::string_view name, bool is_dir) const;
    const std::vector<SyncRule>& rules() const { return rules_; }
    // The compiled expression of a "regex" rule, so a rename or removal uses it
    // without compiling again; null for every other rule and past the list.
    const RE2* compiled_pattern(std::size_t index) const;

private:
    RuleEngine(std::vector<SyncRule> rules, std::vector<std::shared_ptr<const RE2>> patterns)
        : rules_(std::move(rules)), patterns_(std::move(patterns)) {}

    std::vector<SyncRule> rules_;
    std::vector<std::shared_ptr<const RE2>> patterns_;  // one slot per rule
};

// Compiles one pattern as the engine does; the error is RE2's message.
[[nodiscard]] std::expected<std::shared_ptr<const RE2>, std::string> compile_rule_pattern(const std::string& pattern);

// True when `name` matches `pattern` under the glob rules above.
bool glob_matches(std::string_view pattern, std::string_view name);

}  // namespace vextral::baidu_sync
