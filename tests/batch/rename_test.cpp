/*
 * Checks how a list of rules turns one file name into another, which names may be sent to the
 * drive, and how rules are read from JSON. The three parts are tested apart because each leaves
 * checks to the others: the reader accepts rule types it does not know, applying the rules passes
 * over them, and a result that is empty comes back as it is, for the name check to refuse. All
 * tests are tables or short lists, so a new case is usually one more row.
 */
#include <gtest/gtest.h>

#include "batch/rename.h"

using vextral::batch::apply_rename_rules;
using vextral::common::is_sendable_name;
using vextral::batch::read_rename_rules;
using vextral::batch::RenameRule;

namespace {

// Leaving out the replacement gives a rule without one, which for "regex" deletes what matched:
// "a1b2" with \d becomes "ab".
RenameRule rule(std::string type, std::string pattern, std::optional<std::string> replacement = std::nullopt) {
    return {std::move(type), std::move(pattern), std::move(replacement)};
}

// Rules run in order, each on the result of the one before: "a" becomes "b", then "c". A type must
// match exactly, so "Replace" and "REGEX" change nothing. A pattern that does not compile is
// passed over and the next rule still runs, as in "P_a(b".
TEST(RenameRules, Table) {
    struct Case {
        std::string name;
        // In a regex replacement the group name after "$" runs on over letters, digits and
        // underscores. "$1_v2" asks for a group "1_v2", which does not exist and gives nothing, so
        // "a1b" becomes "ab"; "${1}_v2" gives "a1_v2b". "$$" is a plain dollar sign.
        std::vector<RenameRule> rules;
        // A suffix goes before the last dot, even a leading one: ".env" becomes "_v2.env". Empty
        // matches fall between characters, not bytes, and not directly after another match: x* on
        // "ax" matches before "a" and at "x", but not again at the end, giving "-a-".
        std::string expected;
    } cases[] = {
        {"a.txt", {}, "a.txt"},
        {"a", {rule("replace", "a", "b"), rule("replace", "b", "c")}, "c"},
        {"Ab.txt", {rule("Replace", "A", "x"), rule("REGEX", "A", "x"), rule("", "A", "x")}, "Ab.txt"},
        {"Ab.txt", {rule("replace", "a", "x")}, "Ab.txt"},
        {"ab", {rule("replace", "", "-")}, "-a-b-"},
        {"中文", {rule("replace", "", "-")}, "-中-文-"},
        {"ab", {rule("remove", "")}, "ab"},
        {"aXbXc", {rule("remove", "X")}, "abc"},
        {"aa", {rule("replace", "a", "aa")}, "aaaa"},
        {"ep12.mkv", {rule("regex", R"((\d+))", "第$1集")}, "ep第12集.mkv"},
        {"ab", {rule("regex", "x*", "-")}, "-a-b-"},
        {"abc", {rule("regex", "b*", "-")}, "-a-c-"},
        {"ax", {rule("regex", "x*", "-")}, "-a-"},
        {"中文", {rule("regex", "x*", "-")}, "-中-文-"},
        {"a.b", {rule("regex", R"(\.)", "$$1")}, "a$1b"},
        {"中文名", {rule("regex", ".", "x")}, "xxx"},
        {"a(b", {rule("regex", "(", "x"), rule("prefix", "P_")}, "P_a(b"},
        {"a1b2", {rule("regex", R"(\d)")}, "ab"},
        {"a1b2", {rule("regex", R"(\d)", std::nullopt)}, "ab"},
        {"a1b", {rule("regex", R"(\d)", "$$")}, "a$b"},
        {"a1b", {rule("regex", R"((\d))", "[$9]")}, "a[]b"},
        {"a1b", {rule("regex", R"((\d))", "$1_v2")}, "ab"},
        {"a1b", {rule("regex", R"((\d))", "${1}_v2")}, "a1_v2b"},
        {"a1b", {rule("regex", R"((\d))", "<$0>")}, "a<1>b"},
        {"a1b", {rule("regex", R"((?P<n>\d))", "<$n>")}, "a<1>b"},
        {"a1b", {rule("regex", R"((?<n>\d))", "<${n}>")}, "a<1>b"},
        {"a1b", {rule("regex", R"(\d)", "$ and ${ and $-")}, "a$ and ${ and $-b"},
        {"a1b", {rule("regex", R"((x)?\d)", "[$1]")}, "a[]b"},
        {"ABC", {rule("regex", "(?i)b", "x")}, "AxC"},
        {"aXa", {rule("regex", "^a", "_")}, "_Xa"},
        {"１２", {rule("regex", R"(\d)", "x")}, "１２"},
        {"report.pdf", {rule("suffix", "_v2")}, "report_v2.pdf"},
        {"archive.tar.gz", {rule("suffix", "_v2")}, "archive.tar_v2.gz"},
        {"name.", {rule("suffix", "_v2")}, "name_v2."},
        {".env", {rule("suffix", "_v2")}, "_v2.env"},
        {"README", {rule("suffix", "_v2")}, "README_v2"},
        {"a.b.c", {rule("suffix", "_x")}, "a.b_x.c"},
        {".hidden", {rule("suffix", "_x")}, "_x.hidden"},
        {"noext", {rule("suffix", "_x")}, "noext_x"},
        {"x.txt", {rule("prefix", ""), rule("suffix", "")}, "x.txt"},
        {"x.txt", {rule("prefix", "A_"), rule("suffix", "_B")}, "A_x_B.txt"},
        {"x.txt", {rule("suffix", "_B"), rule("replace", "_B", "-")}, "x-.txt"},
        {"abc", {rule("remove", "abc")}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apply_rename_rules(c.name, c.rules), c.expected) << c.name << " with " << c.rules.size() << " rules";
    }
}

TEST(RenameRules, SendableNames) {
    // Refused are the empty name, "." and "..", and names with a slash. Other names may start with
    // dots.
    for (const char* name : {"", ".", "..", "a/b", "../x", "/"}) EXPECT_FALSE(is_sendable_name(name)) << name;
    for (const char* name : {"a", "...", ".env", "中文"}) EXPECT_TRUE(is_sendable_name(name)) << name;
}

TEST(RenameRules, Reader) {
    struct Case {
        std::string json;
        // The object form may omit "replacement" and carry extra fields. The array form needs
        // exactly three elements, with null for no replacement.
        std::string error;  // empty: accepted
    } cases[] = {
        {R"([{"rule_type":"replace","pattern":"a","replacement":"b","extra":1}])", ""},
        {R"([{"rule_type":"replace","pattern":"a"}])", ""},
        {R"([{"rule_type":"replace","pattern":"a","replacement":null}])", ""},
        {R"([["regex","a",null]])", ""},
        {R"([])", ""},
        {R"([{"pattern":"a"}])", "missing field `rule_type`"},
        {R"([{"rule_type":"replace"}])", "missing field `pattern`"},
        {R"([{"rule_type":1,"pattern":"a"}])", "invalid type: integer `1`, expected a string"},
        {R"([["regex","a"]])", "invalid length 2, expected struct RenameRule with 3 elements"},
        {R"([["regex","a","b","c"]])", "invalid length 4, expected fewer elements in array"},
        {R"({"rule_type":"replace"})", "invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases) {
        auto rules = read_rename_rules(nlohmann::json::parse(c.json));
        if (c.error.empty()) {
            // The message is built only when the check fails, so error() is not called on an
            // accepted list.
            EXPECT_TRUE(rules.has_value()) << c.json << ": " << rules.error();
        } else {
            // Stops here if the list was accepted, since there would be no error to read below.
            ASSERT_FALSE(rules.has_value()) << c.json;
            EXPECT_EQ(rules.error(), c.error) << c.json;
        }
    }
    // Both forms may stand in one list, and the unknown type "x" is accepted.
    auto rules = read_rename_rules(nlohmann::json::parse(R"([["regex","a",null],{"rule_type":"x","pattern":"p","replacement":"r"}])"));
    ASSERT_TRUE(rules);
    EXPECT_EQ((*rules)[0].rule_type, "regex");
    EXPECT_FALSE((*rules)[0].replacement.has_value());
    EXPECT_EQ((*rules)[1].replacement, "r");
}

}  // namespace
