#include "baidu_sync/sync_rule.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/utf8.h"

namespace vextral::baidu_sync {
namespace {

using common::JsonCursor;

template <typename E, std::size_t N>
using Words = std::array<std::pair<std::string_view, E>, N>;

constexpr Words<RuleType, 3> kRuleTypes{{{"exclude", RuleType::Exclude}, {"rename", RuleType::Rename},
                                         {"delete", RuleType::Delete}}};
constexpr Words<RuleTarget, 3> kTargets{{{"file", RuleTarget::File}, {"directory", RuleTarget::Directory},
                                         {"both", RuleTarget::Both}}};
constexpr Words<MatchMode, 4> kMatchModes{{{"glob", MatchMode::Glob}, {"regex", MatchMode::Regex},
                                           {"exact", MatchMode::Exact}, {"contains", MatchMode::Contains}}};
constexpr Words<RuleAction::Kind, 5> kActionKinds{{{"replace", RuleAction::Kind::Replace},
                                                   {"prefix", RuleAction::Kind::Prefix},
                                                   {"suffix", RuleAction::Kind::Suffix},
                                                   {"remove", RuleAction::Kind::Remove},
                                                   {"delete", RuleAction::Kind::Delete}}};

template <typename E, std::size_t N>
E word_of(JsonCursor& cursor, std::string_view word, const Words<E, N>& words) {
    for (const auto& [text, value] : words) {
        if (text == word) return value;
    }
    std::string expected;
    for (const auto& [text, value] : words) expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", text);
    cursor.fail(fmt::format("unknown variant `{}`, expected one of {}", word, expected));
}

template <typename E, std::size_t N>
E read_word(JsonCursor& cursor, const Words<E, N>& words) {
    if (cursor.peek() != '"') cursor.invalid_type("variant identifier");
    return word_of(cursor, cursor.read_string(), words);
}

// A member of the action object, read before the tag is known: its text, or
// how a value that is no string looks (an error only if the variant needs it).
struct ActionMember {
    bool seen = false;
    std::optional<std::string> text;
    std::string found;
};

std::string required_text(JsonCursor& cursor, const ActionMember& member, std::string_view key) {
    if (!member.seen) cursor.fail(fmt::format("missing field `{}`", key));
    if (!member.text) cursor.fail(fmt::format("invalid type: {}, expected a string", member.found));
    return *member.text;
}

}  // namespace

std::string_view display_name(RuleTarget target) {
    switch (target) {
        case RuleTarget::File: return "File";
        case RuleTarget::Directory: return "Directory";
        case RuleTarget::Both: return "Both";
    }
    return "";
}

std::string_view display_name(MatchMode mode) {
    switch (mode) {
        case MatchMode::Glob: return "Glob";
        case MatchMode::Regex: return "Regex";
        case MatchMode::Exact: return "Exact";
        case MatchMode::Contains: return "Contains";
    }
    return "";
}

std::expected<std::vector<SyncRule>, std::string> read_rule_list(std::string_view text) {
    return common::parse_json_as<std::vector<SyncRule>>(text);
}

std::expected<std::vector<SyncRule>, std::string> read_task_rules(const std::optional<std::string>& text) {
    if (!text || common::is_blank(*text)) return std::vector<SyncRule>{};
    return read_rule_list(*text);
}

}  // namespace vextral::baidu_sync

namespace vextral::common {

using namespace baidu_sync;

template <>
RuleType read_value<RuleType>(JsonCursor& cursor) {
    return read_word(cursor, kRuleTypes);
}

template <>
RuleTarget read_value<RuleTarget>(JsonCursor& cursor) {
    return read_word(cursor, kTargets);
}

template <>
MatchMode read_value<MatchMode>(JsonCursor& cursor) {
    return read_word(cursor, kMatchModes);
}

template <>
RuleAction read_value<RuleAction>(JsonCursor& cursor) {
    if (cursor.peek() != '{') cursor.invalid_type("internally tagged enum RuleAction");
    ActionMember tag, replacement, text;
    cursor.begin_object();
    std::string_view key;
    std::string scratch;
    while (cursor.next_member(key, scratch)) {
        ActionMember* member = key == "type" ? &tag : key == "replacement" ? &replacement : key == "text" ? &text : nullptr;
        if (!member) {
            cursor.skip_value();
            continue;
        }
        if (member->seen) cursor.fail(fmt::format("duplicate field `{}`", key));
        member->seen = true;
        if (cursor.peek() == '"') {
            member->text = cursor.read_string();
        } else {
            member->found = cursor.describe_value();
        }
    }
    if (!tag.seen) cursor.fail("missing field `type`");
    if (!tag.text) cursor.fail(fmt::format("invalid type: {}, expected variant identifier", tag.found));
    RuleAction action{word_of(cursor, *tag.text, kActionKinds), {}};
    switch (action.kind) {
        case RuleAction::Kind::Replace: action.text = required_text(cursor, replacement, "replacement"); break;
        case RuleAction::Kind::Prefix:
        case RuleAction::Kind::Suffix: action.text = required_text(cursor, text, "text"); break;
        case RuleAction::Kind::Remove:
        case RuleAction::Kind::Delete: break;
    }
    return action;
}

}  // namespace vextral::common
