/*
 * Turns the JSON text of a task's rules into SyncRule values, and spells targets and match modes
 * back for log lines. read_task_rules settles the absent or blank text and passes the rest to
 * read_rule_list, which starts the shared JSON parser. The enumerations and the action of a rule
 * are read by the read_value specialisations at the end, which look words up in the tables below
 * and refuse bad input through cursor.fail. The text of that refusal is what a caller gets in
 * place of the list.
 */
#include "baidu_sync/sync_rule.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/utf8.h"
#include "common/word_table.h"

namespace vextral::baidu_sync {
namespace {

using common::JsonCursor;

using common::word_table;
using common::WordTable;

// An enumerator needs its entry in these tables, or its word is refused as unknown. Entry order is
// also the order in which a refusal lists the accepted words.
constexpr auto kRuleTypes =
    word_table<RuleType>({{RuleType::Exclude, "exclude"}, {RuleType::Rename, "rename"}, {RuleType::Delete, "delete"}});
constexpr auto kTargets = word_table<RuleTarget>(
    {{RuleTarget::File, "file"}, {RuleTarget::Directory, "directory"}, {RuleTarget::Both, "both"}});
constexpr auto kMatchModes = word_table<MatchMode>({{MatchMode::Glob, "glob"},
                                                    {MatchMode::Regex, "regex"},
                                                    {MatchMode::Exact, "exact"},
                                                    {MatchMode::Contains, "contains"}});
constexpr auto kActionKinds = word_table<RuleAction::Kind>({{RuleAction::Kind::Replace, "replace"},
                                                            {RuleAction::Kind::Prefix, "prefix"},
                                                            {RuleAction::Kind::Suffix, "suffix"},
                                                            {RuleAction::Kind::Remove, "remove"},
                                                            {RuleAction::Kind::Delete, "delete"}});

// The run log names a variant by its word with a capital: "file" as "File".
std::string capitalised(std::string_view word) {
    std::string name(word);
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

// Looks the word up and, when it is unknown, builds the list of accepted ones: "link" against
// kTargets gives "unknown variant `link`, expected one of `file`, `directory`, `both`". No return
// follows cursor.fail, so this relies on that call not coming back.
template <typename E, std::size_t N>
E word_of(JsonCursor& cursor, std::string_view word, const WordTable<E, N>& words) {
    if (auto value = words.value(word)) return *value;
    std::string expected;
    for (const auto& [value, text] : words.entries) expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", text);
    cursor.fail(fmt::format("unknown variant `{}`, expected one of {}", word, expected));
}

template <typename E, std::size_t N>
E read_word(JsonCursor& cursor, const WordTable<E, N>& words) {
    // Checked before read_string so that a number or null is refused as a wrong type, not as an
    // unknown word.
    if (cursor.peek() != '"') cursor.invalid_type("variant identifier");
    return word_of(cursor, cursor.read_string(), words);
}

// A member of the action object, read before the tag is known: its text, or
// how a value that is no string looks (an error only if the variant needs it).
struct ActionMember {
    // Set whatever kind of value follows, so it tells an absent member from a wrongly typed one
    // and also exposes a repeated key.
    bool seen = false;
    std::optional<std::string> text;
    std::string found;
};

// An empty string passes: {"type":"prefix","text":""} is accepted, while leaving "text" out fails
// with "missing field `text`".
std::string required_text(JsonCursor& cursor, const ActionMember& member, std::string_view key) {
    if (!member.seen) cursor.fail(fmt::format("missing field `{}`", key));
    if (!member.text) cursor.fail(fmt::format("invalid type: {}, expected a string", member.found));
    return *member.text;
}

}  // namespace

std::string display_name(RuleTarget target) { return capitalised(kTargets.word(target)); }

std::string display_name(MatchMode mode) { return capitalised(kMatchModes.word(mode)); }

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
    // Members are gathered first and judged after the loop, because "type" may come last:
    // {"text":"a","type":"prefix"} reads like the reverse order.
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
            // Not refused yet: {"type":"remove","text":5} still reads, since that variant never
            // asks for the text.
            member->found = cursor.describe_value();
        }
    }
    if (!tag.seen) cursor.fail("missing field `type`");
    if (!tag.text) cursor.fail(fmt::format("invalid type: {}, expected variant identifier", tag.found));
    // The text starts empty and stays so for Remove and Delete, even when the object carried a
    // "text" or "replacement".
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
