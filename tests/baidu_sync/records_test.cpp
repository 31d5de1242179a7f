// The sync records' JSON forms and the strict readers of the stored texts.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/registry.h"
#include "baidu_sync/rule_engine.h"
#include "baidu_sync/sync_source.h"
#include "baidu_sync/sync_task.h"
#include "file_api/group_records.h"

using namespace vextral::baidu_sync;
using nlohmann::json;

namespace {

// A complete, valid task with all 27 keys. Tests alter one detail of a fresh copy, so a refusal
// can be traced to that detail.
json task_object() {
    return json::parse(R"({
        "id": "t1", "name": "n", "sync_type": "share", "enabled": true, "status": "idle",
        "source_config": "{}", "source_selected_dirs": "[]", "target_path": "/a", "account_uk": 7,
        "schedule_type": "interval", "interval_seconds": 600, "cron_expression": null, "sync_rules": null,
        "full_sync": false, "page_size": 1000, "transfer_batch_size": 200, "max_concurrent_dirs": 5,
        "created_after_days": null, "last_run_at": null, "next_run_at": 5, "total_runs": 0,
        "total_files_synced": 0, "last_execution_status": null, "last_error_message": null,
        "sort_order": 1, "created_at": 1, "updated_at": 2})");
}

// Takes the object by value, so the caller's copy is unchanged and calls can be nested. An
// existing key is replaced and a new one added.
json with(json value, const std::string& key, json field) {
    value[key] = std::move(field);
    return value;
}

// Erasing an absent key does nothing, so a misspelled key would leave a valid task behind.
json without(json value, const std::string& key) {
    value.erase(key);
    return value;
}

// Folds success and failure into one string, so accepted and refused inputs can share a table.
std::string task_refusal(const json& value) {
    auto task = read_sync_task(value);
    return task ? "accepted" : task.error();
}

TEST(SyncRecords, TaskRefusals) {
    // The array form: every field in declaration order.
    json array = json::array();
    // The order must be spelled out: nlohmann::json keeps object keys sorted, so looping over
    // task_object() would begin with account_uk instead of id.
    for (const char* key : {"id", "name", "sync_type", "enabled", "status", "source_config", "source_selected_dirs",
                            "target_path", "account_uk", "schedule_type", "interval_seconds", "cron_expression",
                            "sync_rules", "full_sync", "page_size", "transfer_batch_size", "max_concurrent_dirs",
                            "created_after_days", "last_run_at", "next_run_at", "total_runs", "total_files_synced",
                            "last_execution_status", "last_error_message", "sort_order", "created_at", "updated_at"}) {
        // operator[] inserts null for an unknown key instead of failing, so a typo in the list
        // would show up as a null element.
        array.push_back(task_object()[key]);
    }
    auto short_array = array;
    // Drops updated_at and leaves 26 elements, one short of the full record.
    short_array.erase(short_array.end() - 1);
    auto long_array = array;
    long_array.push_back(1);
    auto null_interval = array;
    // Index 10 is interval_seconds, counted from id at 0. It may be null in the array form just as
    // in the object form.
    null_interval[10] = nullptr;

    // Values are checked before missing keys are looked for. Among missing keys the first in
    // declaration order is named: without status and id, the answer is id. The integer rows sit on
    // the type limits: 9223372036854775807 fits i64 and one more does not, while sort_order is i32
    // and fails at 2147483648.
    const std::pair<json, std::string> cases[] = {
        {task_object(), "accepted"},
        {with(task_object(), "displayName", "extra keys are passed over"), "accepted"},
        {without(without(without(task_object(), "sync_rules"), "cron_expression"), "created_after_days"), "accepted"},
        {without(task_object(), "page_size"), "missing field `page_size`"},
        {with(task_object(), "name", nullptr), "invalid type: null, expected a string"},
        {with(task_object(), "enabled", 1), "invalid type: integer `1`, expected a boolean"},
        {with(task_object(), "enabled", "true"), "invalid type: string \"true\", expected a boolean"},
        {with(task_object(), "account_uk", 1.5), "invalid type: floating point `1.5`, expected i64"},
        {with(task_object(), "account_uk", 9223372036854775807LL), "accepted"},
        {with(task_object(), "account_uk", 9223372036854775808ULL),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {with(task_object(), "sort_order", 2147483648LL), "invalid value: integer `2147483648`, expected i32"},
        {with(task_object(), "sort_order", -2147483649LL), "invalid value: integer `-2147483649`, expected i32"},
        {with(task_object(), "source_selected_dirs", json::array()), "invalid type: sequence, expected a string"},
        // The first faulty value in key order wins over a missing key and over later faults.
        {with(without(task_object(), "id"), "enabled", 1), "invalid type: integer `1`, expected a boolean"},
        {with(with(task_object(), "updated_at", "x"), "account_uk", "y"), "invalid type: string \"y\", expected i64"},
        {without(without(task_object(), "status"), "id"), "missing field `id`"},
        {json("text"), "invalid type: string \"text\", expected struct BaiduSyncTask"},
        {json(5), "invalid type: integer `5`, expected struct BaiduSyncTask"},
        {array, "accepted"},
        {null_interval, "accepted"},
        {short_array, "invalid length 26, expected struct BaiduSyncTask with 27 elements"},
        {long_array, "invalid length 28, expected fewer elements in array"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(task_refusal(value), expected) << value.dump();
}

TEST(SyncRecords, CreateInputRefusalsAndDefaults) {
    // nlohmann::json turns a braced list into an object when each item is a pair starting with a
    // string, and into an array otherwise. So the outer list is an object and {"/a"} an array with
    // one element.
    json input = {{"name", "n"}, {"sync_type", "share"}, {"source_config", "{}"}, {"source_selected_dirs", {"/a"}},
                  {"target_path", "/t"}, {"account_uk", 1}, {"schedule_type", "interval"}};
    // Here source_selected_dirs is a real list, while the stored task holds the same list as JSON
    // text.
    auto read = read_create_input(input);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->source_selected_dirs, (std::vector<std::string>{"/a"}));
    EXPECT_FALSE(read->full_sync);
    EXPECT_FALSE(read->interval_seconds);

    // Camel case keys aren't recognised. name is found, so sync_type is the first field reported
    // missing.
    auto camel = json{{"name", "n"}, {"syncType", "share"}, {"sourceConfig", "{}"}};
    EXPECT_EQ(read_create_input(camel).error(), "missing field `sync_type`");
    // "[]" would be right for a stored task, but the input reader wants the list itself and
    // doesn't parse the string.
    EXPECT_EQ(read_create_input(with(input, "source_selected_dirs", "[]")).error(),
              "invalid type: string \"[]\", expected a sequence");
    // The first element is valid and the second is a number, which shows that the elements are
    // checked one by one.
    EXPECT_EQ(read_create_input(with(input, "source_selected_dirs", {"/a", 3})).error(),
              "invalid type: integer `3`, expected a string");
    // The input has an array form too, and a short array is refused by its length before a field
    // is named.
    EXPECT_EQ(read_create_input(json::array({"n"})).error(),
              "invalid length 1, expected struct CreateBaiduSyncTaskInput with 12 elements");
    // An explicit null is accepted for full_sync, just as leaving the key out is.
    EXPECT_TRUE(read_create_input(with(input, "full_sync", nullptr)));
}

TEST(SyncRecords, TaskIsWrittenInFieldOrderWithEveryKey) {
    BaiduSyncTask task;
    task.id = "0b5e0c5e-0000-4000-8000-000000000001";
    task.name = "备份 \"周报\"\t/\x01";
    task.sync_type = "friend";
    task.status = "idle";
    // This field and the next hold JSON as plain text, so their quotes are escaped once more in
    // the output.
    task.source_config = R"({"friend_uk":5})";
    task.source_selected_dirs = R"(["/a","/b"])";
    task.target_path = "/目标";
    task.account_uk = -3;
    task.schedule_type = "cron";
    task.created_at = 1;
    task.updated_at = 2;
    // Comparing the whole text pins the key order, and the unset optionals must appear as null.
    // The values 1000, 200 and 5 are never assigned above, so they come from the initial state of
    // BaiduSyncTask.
    EXPECT_EQ(vextral::app::to_compact_json(sync_task_json(task)),
              R"({"id":"0b5e0c5e-0000-4000-8000-000000000001","name":"备份 \"周报\"\t/\u0001","sync_type":"friend",)"
              R"("enabled":false,"status":"idle","source_config":"{\"friend_uk\":5}",)"
              R"("source_selected_dirs":"[\"/a\",\"/b\"]","target_path":"/目标","account_uk":-3,)"
              R"("schedule_type":"cron","interval_seconds":null,"cron_expression":null,"sync_rules":null,)"
              R"("full_sync":false,"page_size":1000,"transfer_batch_size":200,"max_concurrent_dirs":5,)"
              R"("created_after_days":null,"last_run_at":null,"next_run_at":null,"total_runs":0,)"
              R"("total_files_synced":0,"last_execution_status":null,"last_error_message":null,"sort_order":0,)"
              R"("created_at":1,"updated_at":2})");
    EXPECT_EQ(selected_dirs_text({"/a \"x\"", "/中文"}), R"(["/a \"x\"","/中文"])");
    // An empty list is written as "[]", not as an empty string, which read_selected_dirs would
    // refuse.
    EXPECT_EQ(selected_dirs_text({}), "[]");
}

struct TextCase {
    std::string text;
    std::string expected;  // "ok" or the exact refusal
};

// Config doesn't appear in the parameters, so it can't be deduced and callers have to name it.
template <typename Config>
std::string refusal(const std::string& text) {
    auto read = read_source_config<Config>(text);
    return read ? "ok" : read.error();
}

TEST(SyncRecords, SourceConfigRefusals) {
    // A missing field is reported at the closing brace, column 37 in the second row. A duplicate
    // is reported at the colon after the repeated key, column 64. A stray character is reported
    // one column before its own: the comma at 53 gives 52, and "@" as the first character gives 0.
    // Whitespace after the value is accepted, including CR, LF and tab.
    const TextCase share[] = {
        {R"({"share_url":"u","share_surl":"1abc","share_pwd":""})", "ok"},
        {R"({"share_url":"u","share_surl":"1abc"})", "missing field `share_pwd` at line 1 column 37"},
        {R"({"share_url":"u","share_surl":"1abc","share_pwd":"","share_pwd":""})",
         "duplicate field `share_pwd` at line 1 column 64"},
        {R"(["u","1abc",""])", "ok"},
        {R"(["u","1abc"])", "invalid length 2, expected struct BaiduShareSourceConfig with 3 elements at line 1 column 12"},
        {R"({"share_url":"u","share_surl":"1abc","share_pwd":""} x)", "trailing characters at line 1 column 53"},
        {R"({"share_url":"u","share_surl":"1abc","share_pwd":""},)", "trailing characters at line 1 column 52"},
        {" {\"share_url\":\"u\",\"share_surl\":\"s\",\"share_pwd\":\"\"}\r\n\t ", "ok"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"@", "expected value at line 1 column 0"},
        {"5", "invalid type: integer `5`, expected struct BaiduShareSourceConfig at line 1 column 1"},
    };
    for (const auto& [text, expected] : share) EXPECT_EQ(refusal<BaiduShareSourceConfig>(text), expected) << text;

    // One valid directory entry, spliced into the first row below to show that a filled list is
    // read and not just an empty one.
    const std::string dir = R"({"msg_id":"m","fs_id":"1","path":"/p","server_filename":"p","from_uk":1,"to_uk":2,"size":5})";
    // Type faults are reported at the last character of the value: 13 characters precede the
    // number, so 19 digits end at column 32 and "123" with its quotes ends at 18. Numbers aren't
    // converted, so 123.0 is refused though it is whole. friend_avatar may be absent or null, but
    // selected_directories must be a list.
    const TextCase friends[] = {
        {R"({"friend_uk":9223372036854775807,"friend_name":"f","selected_directories":[)" + dir + "]}", "ok"},
        {R"({"friend_uk":-4,"friend_name":"f","friend_avatar":null,"selected_directories":[]})", "ok"},
        {R"({"friend_uk":9223372036854775808,"friend_name":"f","selected_directories":[]})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 32"},
        {R"({"friend_uk":"123","friend_name":"f","selected_directories":[]})",
         "invalid type: string \"123\", expected i64 at line 1 column 18"},
        {R"({"friend_uk":123.0,"friend_name":"f","selected_directories":[]})",
         "invalid type: floating point `123.0`, expected i64 at line 1 column 18"},
        {R"({"friend_uk":1,"friend_name":"f","selected_directories":null})",
         "invalid type: null, expected a sequence at line 1 column 60"},
        {R"({"friend_uk":1,"friend_name":"f"})", "missing field `selected_directories` at line 1 column 33"},
        {R"({"friend_uk":1,"friend_name":"f","selected_directories":[{"msg_id":5}]})",
         "invalid type: integer `5`, expected a string at line 1 column 68"},
    };
    for (const auto& [text, expected] : friends) EXPECT_EQ(refusal<BaiduFriendSourceConfig>(text), expected) << text;

    // Group entries carry their own gid and are accepted without the to_uk and size that the
    // friend entry above has.
    const TextCase groups[] = {
        {R"({"gid":"g","group_name":"n","selected_directories":[{"gid":"g","msg_id":"m","fs_id":"1","path":"/p",)"
         R"("server_filename":"p","from_uk":3}]})",
         "ok"},
        {R"({"gid":7,"group_name":"n","selected_directories":[]})",
         "invalid type: integer `7`, expected a string at line 1 column 8"},
    };
    for (const auto& [text, expected] : groups) EXPECT_EQ(refusal<BaiduGroupSourceConfig>(text), expected) << text;
}

TEST(SyncRecords, NestingStopsAtLevel128) {
    // The outer object is itself one level, hence levels - 1 brackets: nested(127) is one brace
    // and 126 brackets.
    auto nested = [](int levels) {
        return "{\"share_url\":" + std::string(static_cast<std::size_t>(levels - 1), '[') +
               std::string(static_cast<std::size_t>(levels - 1), ']') + "}";
    };
    // 127 levels are read (and the value then refused for its type); the 128th is not.
    EXPECT_TRUE(refusal<BaiduShareSourceConfig>(nested(127)).starts_with("invalid type: sequence"));
    // One bracket more changes the kind of refusal: the depth limit is reported instead of the
    // wrong type, even though the value would be refused either way.
    EXPECT_TRUE(refusal<BaiduShareSourceConfig>(nested(128)).starts_with("recursion limit exceeded"));
}

TEST(SyncRecords, FolderListsAndTransferAnswers) {
    // Paths come back exactly as stored; the slash at the end of "/b/" is not trimmed.
    EXPECT_EQ(read_selected_dirs(R"(["/a","/b/"])").value(), (std::vector<std::string>{"/a", "/b/"}));
    EXPECT_EQ(read_selected_dirs("[]").value(), std::vector<std::string>{});
    // Empty text is an error here, unlike for the task rules, where blank text means no rules.
    EXPECT_EQ(read_selected_dirs("").error(), "EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(read_selected_dirs("{}").error(), "invalid type: map, expected a sequence at line 1 column 2");
    EXPECT_EQ(read_selected_dirs("[1]").error(), "invalid type: integer `1`, expected a string at line 1 column 2");

    using vextral::file_api::BaiduTransferResponse;
    // errno is the one field this answer must have; a missing total reads as 0.
    auto only_errno = vextral::common::parse_json_as<BaiduTransferResponse>(R"({"errno":0})");
    ASSERT_TRUE(only_errno);
    EXPECT_EQ(only_errno->total, 0);
    // A number in quotes isn't converted, so "0" is refused where 0 is accepted.
    EXPECT_EQ(vextral::common::parse_json_as<BaiduTransferResponse>(R"({"errno":"0"})").error(),
              "invalid type: string \"0\", expected i32 at line 1 column 12");
    EXPECT_EQ(vextral::common::parse_json_as<BaiduTransferResponse>(R"({"total":1})").error(),
              "missing field `errno` at line 1 column 11");
    // The transfer answer can be read from an array as well as from an object.
    EXPECT_TRUE(vextral::common::parse_json_as<BaiduTransferResponse>("[0, 5]"));
}

TEST(SyncRules, ListReader) {
    // In the first rule the action's text comes before its type, so members must be accepted in
    // either order. Unknown keys are skipped both inside the action and in the rule itself.
    auto rules = read_rule_list(R"([
        {"id":"r1","enabled":true,"rule_type":"rename","target":"file","match_mode":"glob","pattern":"*.mp4",
         "action":{"text":"[HD] ","type":"prefix","ignored":[1]},"description":"高清"},
        {"id":"r2","enabled":false,"rule_type":"exclude","target":"both","match_mode":"regex","pattern":"^tmp",
         "action":null},
        {"id":"r3","enabled":true,"rule_type":"rename","target":"directory","match_mode":"contains","pattern":"x",
         "action":{"type":"replace","replacement":"$1"},"extra":"skipped"}])");
    ASSERT_TRUE(rules) << rules.error();
    // Disabled rules stay in the list, so positions match the stored order. RuleEngine addresses
    // its rules by such a position.
    ASSERT_EQ(rules->size(), 3u);
    EXPECT_EQ((*rules)[0].action->kind, RuleAction::Kind::Prefix);
    EXPECT_EQ((*rules)[0].action->text, "[HD] ");
    // The label is the description if the rule has one; the second rule has none and falls back to
    // its pattern.
    EXPECT_EQ((*rules)[0].log_label(), "高清");
    // An action of null is the same as no action.
    EXPECT_FALSE((*rules)[1].action);
    EXPECT_EQ((*rules)[1].log_label(), "^tmp");
    // The JSON key is "replacement" for replace and "text" for prefix, yet both end up in the same
    // member. "$1" is kept as written and not expanded when read.
    EXPECT_EQ((*rules)[2].action->text, "$1");
    EXPECT_EQ(display_name((*rules)[2].target), "Directory");

    // Leaves out match_mode so that each row supplies it along with its fault. The fixed part is
    // 77 characters long: 12 for the key, one for the colon and 6 for "Glob" then give column 96.
    auto rule = [](const std::string& more) {
        return R"([{"id":"r","enabled":true,"rule_type":"rename","target":"file","pattern":"p",)" + more + "}]";
    };
    // Faults in an action's values are reported at the action's closing brace: the 3 stands at
    // column 139, but the message says 140. A repeated key is reported at its colon, inside an
    // action as well as in a rule. Variant names are matched by exact case, so "Glob" is unknown.
    const TextCase refusals[] = {
        {rule(R"("match_mode":"Glob")"),
         "unknown variant `Glob`, expected one of `glob`, `regex`, `exact`, `contains` at line 1 column 96"},
        {rule(R"("match_mode":"glob","action":{"type":"prefix"})"), "missing field `text` at line 1 column 123"},
        {rule(R"("match_mode":"glob","action":{"text":"a"})"), "missing field `type` at line 1 column 118"},
        {rule(R"("match_mode":"glob","action":{"type":"upper"})"),
         "unknown variant `upper`, expected one of `replace`, `prefix`, `suffix`, `remove`, `delete` at line 1 column "
         "122"},
        {rule(R"("match_mode":"glob","action":{"type":"replace","replacement":3})"),
         "invalid type: integer `3`, expected a string at line 1 column 140"},
        {rule(R"("match_mode":"glob","action":{"type":"remove","type":"remove"})"),
         "duplicate field `type` at line 1 column 130"},
        {rule(R"("match_mode":"glob","enabled":true)"), "duplicate field `enabled` at line 1 column 107"},
        {R"([{"id":"r"}])", "missing field `enabled` at line 1 column 11"},
    };
    for (const auto& [text, expected] : refusals) EXPECT_EQ(read_rule_list(text).error(), expected) << text;
    // No stored rules and blank text both mean an empty list, so a task without rules needs no
    // special handling by callers.
    EXPECT_TRUE(read_task_rules(std::nullopt)->empty());
    EXPECT_TRUE(read_task_rules(std::string("  "))->empty());
}

// Fills SyncRule by position, so the values must follow its member order. The rule is enabled and
// has neither action nor description, which leaves mode, pattern and target to decide a match.
SyncRule make_rule(MatchMode mode, std::string pattern, RuleTarget target = RuleTarget::Both) {
    return {"r", true, RuleType::Exclude, target, mode, std::move(pattern), std::nullopt, std::nullopt};
}

TEST(SyncRules, EngineTable) {
    struct Case {
        SyncRule rule;
        std::string name;
        bool is_dir;
        bool expected;
    };
    // A star is a wildcard at the ends of a glob and a plain character inside it, so "a*b" matches
    // just the name "a*b". "*.*" asks for a name ending in ".*", so "a.txt" fails, while "*广告*"
    // means "contains". An empty glob matches just the empty name, but an empty Contains pattern
    // matches "any". Regex rules search within the name unless anchored. A rule whose target is
    // the other kind of entry doesn't match even with "*".
    const Case cases[] = {
        {make_rule(MatchMode::Exact, "README.txt"), "readme.txt", false, false},
        {make_rule(MatchMode::Exact, "README.txt"), "README.txt", false, true},
        {make_rule(MatchMode::Glob, "*.tmp"), "a.TMP", false, false},
        {make_rule(MatchMode::Glob, "*.tmp"), "a.tmp", false, true},
        {make_rule(MatchMode::Glob, "*.*"), "a.txt", false, false},
        {make_rule(MatchMode::Glob, "*.*"), "a.*", false, true},
        {make_rule(MatchMode::Glob, "a*b"), "axxb", false, false},
        {make_rule(MatchMode::Glob, "a*b"), "a*b", false, true},
        {make_rule(MatchMode::Glob, "test*"), "test", false, true},
        {make_rule(MatchMode::Glob, "test*"), "testing", false, true},
        {make_rule(MatchMode::Glob, "*广告*"), "新广告.mp4", false, true},
        {make_rule(MatchMode::Glob, "**"), "anything", false, true},
        {make_rule(MatchMode::Glob, "*"), "", false, true},
        {make_rule(MatchMode::Glob, ""), "", false, true},
        {make_rule(MatchMode::Glob, ""), "a", false, false},
        {make_rule(MatchMode::Glob, "*log"), "syslog", false, true},
        {make_rule(MatchMode::Contains, ""), "any", false, true},
        {make_rule(MatchMode::Contains, "广告"), "无关", false, false},
        {make_rule(MatchMode::Regex, "test"), "my_test_file", false, true},
        {make_rule(MatchMode::Regex, "^test$"), "my_test_file", false, false},
        {make_rule(MatchMode::Regex, "^test$"), "test", false, true},
        {make_rule(MatchMode::Regex, "(?<n>\\d+)"), "ep12", false, true},
        {make_rule(MatchMode::Regex, "^\\w+$"), "广告", false, false},  // \w is ASCII-only
        {make_rule(MatchMode::Glob, "*", RuleTarget::File), "folder", true, false},
        {make_rule(MatchMode::Glob, "*", RuleTarget::Directory), "file", false, false},
        {make_rule(MatchMode::Glob, "*", RuleTarget::Directory), "folder", true, true},
    };
    for (const auto& c : cases) {
        // A new engine with a single rule per row, so index 0 is the rule under test and rows
        // can't affect one another.
        auto engine = RuleEngine::create({c.rule});
        ASSERT_TRUE(engine) << c.rule.pattern << ": " << engine.error();
        EXPECT_EQ(engine->matches(0, c.name, c.is_dir), c.expected) << c.rule.pattern << " on " << c.name;
        // Index 1 is past the end of the one-rule list; the answer is false, not an error.
        EXPECT_FALSE(engine->matches(1, c.name, c.is_dir));
    }
}

TEST(SyncRules, EngineCompilesEveryRegexRule) {
    auto disabled = make_rule(MatchMode::Regex, "(");
    // Switching a rule off doesn't exempt it from compiling: one broken pattern makes create()
    // fail for the whole list.
    disabled.enabled = false;
    EXPECT_EQ(RuleEngine::create({disabled}).error(), "missing ): (");
    // Look-ahead, and the back-reference on the next line, are not supported. They are refused
    // when the engine is created, not when a name is matched.
    EXPECT_FALSE(RuleEngine::create({make_rule(MatchMode::Regex, "a(?=b)")}));
    EXPECT_FALSE(RuleEngine::create({make_rule(MatchMode::Regex, "(a)\\1")}));

    // Compiled patterns keep the index of their rule: the glob at 0 has none, the regex at 1 has
    // its own, and 2 is past the end. Packing the regexes together would shift "x" to 0.
    auto engine = RuleEngine::create({make_rule(MatchMode::Glob, "*"), make_rule(MatchMode::Regex, "x")});
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->compiled_pattern(0), nullptr);
    ASSERT_NE(engine->compiled_pattern(1), nullptr);
    EXPECT_EQ(engine->compiled_pattern(1)->pattern(), "x");
    EXPECT_EQ(engine->compiled_pattern(2), nullptr);
    // An empty rule list is valid and gives an engine that matches nothing, even at index 0.
    EXPECT_FALSE(RuleEngine::create({})->matches(0, "a", false));
}

}  // namespace
