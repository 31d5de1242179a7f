#pragma once
// The rules of a sync task, stored as a JSON array in its `sync_rules` text:
// exclusion rules keep sources from being transferred, rename rules rename
// what a run transferred (and matching files already in the target), delete
// rules remove matching entries of the target. Only the task form writes the
// list; a run reads it with read_rule_list and fails on a refusal, so a list
// that does not read never lets excluded files through.
//
// One rule: {"id", "enabled", "rule_type", "target", "match_mode", "pattern",
// "action"?, "description"?}; enumeration words in lower case exactly; an
// action is an object tagged by "type": {"type":"replace","replacement":…},
// {"type":"prefix","text":…}, {"type":"suffix","text":…}, {"type":"remove"},
// {"type":"delete"}.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json_record.h"

namespace vextral::baidu_sync {

enum class RuleType { Exclude, Rename, Delete };
enum class RuleTarget { File, Directory, Both };
enum class MatchMode { Glob, Regex, Exact, Contains };

struct RuleAction {
    enum class Kind { Replace, Prefix, Suffix, Remove, Delete };
    Kind kind = Kind::Remove;
    // The replacement (Replace) or the text put before the name or its
    // extension (Prefix, Suffix); empty for the others.
    std::string text;
};

struct SyncRule {
    std::string id;
    bool enabled = false;
    RuleType rule_type = RuleType::Exclude;
    RuleTarget target = RuleTarget::Both;
    MatchMode match_mode = MatchMode::Glob;
    std::string pattern;
    std::optional<RuleAction> action;  // what a rename rule does
    std::optional<std::string> description;

    // The rule in log lines: its description when it has one (even ""), else its pattern.
    const std::string& log_label() const { return description ? *description : pattern; }
};

// "File", "Directory", "Both"; "Glob", "Regex", "Exact", "Contains".
std::string display_name(RuleTarget target);
std::string display_name(MatchMode mode);

// Reads a task's rule list. The error is the reader's message with its line
// and column, e.g. "unknown variant `Glob`, expected one of `glob`, `regex`,
// `exact`, `contains` at line 1 column 80".
[[nodiscard]] std::expected<std::vector<SyncRule>, std::string> read_rule_list(std::string_view text);
// A task's `sync_rules`: no rules when absent or blank, else read_rule_list.
[[nodiscard]] std::expected<std::vector<SyncRule>, std::string> read_task_rules(const std::optional<std::string>& text);

}  // namespace vextral::baidu_sync

namespace vextral::common {

// The enumerations read as their words, the action by its "type" tag.
template <>
baidu_sync::RuleType read_value<baidu_sync::RuleType>(JsonCursor& cursor);
template <>
baidu_sync::RuleTarget read_value<baidu_sync::RuleTarget>(JsonCursor& cursor);
template <>
baidu_sync::MatchMode read_value<baidu_sync::MatchMode>(JsonCursor& cursor);
template <>
baidu_sync::RuleAction read_value<baidu_sync::RuleAction>(JsonCursor& cursor);

template <>
struct RecordTraits<baidu_sync::SyncRule> {
    using R = baidu_sync::SyncRule;
    static constexpr std::string_view name = "SyncRule";
    static constexpr auto fields = std::make_tuple(
        field("id", &R::id, Presence::Required), field("enabled", &R::enabled, Presence::Required),
        field("rule_type", &R::rule_type, Presence::Required), field("target", &R::target, Presence::Required),
        field("match_mode", &R::match_mode, Presence::Required), field("pattern", &R::pattern, Presence::Required),
        field("action", &R::action, Presence::Optional),
        field("description", &R::description, Presence::Optional));
};

}  // namespace vextral::common
