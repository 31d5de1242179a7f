// Rename rules in sync runs: how rules turn names into names and folders into
// folders, and, on the fake drive over loopback with the fake clock, what a
// run renames, what it leaves alone, and how a rename fails.

#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "baidu_sync/executor/baidu_sync_executor.h"
#include "baidu_sync/executor/rename_rules.h"
#include "baidu_sync/executor/sync_run.h"
#include "baidu_sync/sync_db.h"
#include "run_frame/task_history.h"
#include "db/connection.h"
#include "fakes/fake_drive.h"
#include "pacing/rate_limiter.h"
#include "file_api/drive_error.h"
#include "sync_fixture.h"

namespace vextral::testing {
namespace {

using namespace baidu_sync;
using namespace baidu_sync::executor;

// One rename rule as a test writes it. The defaults let a test name just the fields it is about;
// rules_json turns the struct into the JSON form that a task stores, so the rule reader is
// exercised too.
struct Rule {
    std::string mode = "glob";
    std::string pattern;
    std::string action;  // "replace", "prefix", "suffix", "remove", "delete"
    // Goes out as "replacement" for a replace and as "text" for a prefix or suffix; the remove and
    // delete actions carry no text, and rules_json drops it for them.
    std::string text;
    std::string target = "both";
    // Left unset, the key is missing from the JSON and the rule's label falls back to "规则: " plus
    // its pattern. An empty string is not the same as unset: it is kept as the label.
    std::optional<std::string> description;
    std::string type = "rename";
    bool enabled = true;
};

// Writes the rules in order, since order decides the result of a chain. Ids come from the position
// ("r0", "r1"), so they are distinct within one list but repeat between lists.
std::string rules_json(const std::vector<Rule>& rules) {
    auto list = nlohmann::json::array();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const auto& r = rules[i];
        nlohmann::json rule = {{"id", fmt::format("r{}", i)}, {"enabled", r.enabled},  {"rule_type", r.type},
                               {"target", r.target},          {"match_mode", r.mode}, {"pattern", r.pattern}};
        // An empty action leaves the "action" key out altogether instead of writing one with an
        // empty type.
        if (!r.action.empty()) {
            rule["action"] = {{"type", r.action}};
            // The two text-carrying shapes use different keys, so a text put under the wrong one
            // would not be the text the reader looks for.
            if (r.action == "replace") rule["action"]["replacement"] = r.text;
            if (r.action == "prefix" || r.action == "suffix") rule["action"]["text"] = r.text;
        }
        if (r.description) rule["description"] = *r.description;
        list.push_back(rule);
    }
    return list.dump();
}

// Builds an engine by way of JSON and read_rule_list. The checks are EXPECT because ASSERT needs a
// function that returns void; a list that cannot be read is reported here, and the test goes on
// with no rules.
RuleEngine engine(const std::vector<Rule>& rules) {
    auto list = read_rule_list(rules_json(rules));
    EXPECT_TRUE(list) << list.error();
    auto made = RuleEngine::create(list.value_or(std::vector<SyncRule>{}));
    EXPECT_TRUE(made) << made.error();
    return std::move(made).value();
}

// Applies one rule to a file name (false: not a folder) and keeps the resulting name, dropping the
// label. The rule's target must therefore be "both" or "file" for it to act.
std::string renamed(const Rule& rule, const std::string& name) {
    return apply_rename_rules_to_name(name, false, engine({rule})).name;
}

TEST(SyncRenameRules, EachActionOnEachPatternShape) {
    struct Row {
        std::string mode, pattern, action, text, name, expected;
    };
    // A suffix goes before the last dot wherever that is: in ".env" the dot is at index 0, so the
    // stem is empty and "_1.env" results. Prefix and suffix use the pattern just to decide whether
    // the rule applies: "\d+" matches the "1" in "第1集.mp4", yet the prefix lands at the front of
    // the whole name. A remove may leave an empty name here; refusing it is the job of the
    // callers.
    const std::vector<Row> rows = {
        {"glob", "*", "prefix", "x_", "a.txt", "x_a.txt"},
        {"glob", "*", "suffix", "_v", "a.txt", "a_v.txt"},
        {"glob", "*", "suffix", "_1", ".env", "_1.env"},
        {"glob", "*", "suffix", "_1", "archive.tar.gz", "archive.tar_1.gz"},
        {"glob", "*", "suffix", "_1", "readme", "readme_1"},
        {"glob", "*", "delete", "", "a.txt", "a.txt"},
        {"glob", "*", "replace", "R", "a.txt", "R"},
        {"glob", "*", "remove", "", "a.txt", ""},
        // "*.x": the dot is not put back.
        {"glob", "*.txt", "replace", "new_", "a.txt", "new_txt"},
        {"glob", "*.txt", "remove", "", "a.txt", "txt"},
        {"glob", "*720p*", "replace", "1080p", "a.720p.b.720p.mkv", "a.1080p.b.1080p.mkv"},
        {"glob", "*720p*", "remove", "", "a.720p.mkv", "a..mkv"},
        // "**": the empty text lies at every character boundary.
        {"glob", "**", "replace", "-", "电影", "-电-影-"},
        {"glob", "**", "remove", "", "ab", "ab"},
        {"glob", "*_final.doc", "replace", "_v2.doc", "report_final.doc", "report_v2.doc"},
        {"glob", "*_final.doc", "remove", "", "report_final.doc", "report"},
        {"glob", "tmp_*", "replace", "new_", "tmp_a.txt", "new_a.txt"},
        {"glob", "tmp_*", "remove", "", "tmp_a.txt", "a.txt"},
        {"glob", "a.txt", "replace", "b.txt", "a.txt", "b.txt"},
        {"glob", "a.txt", "remove", "", "a.txt", ""},
        {"exact", "a.txt", "replace", "b.txt", "a.txt", "b.txt"},
        {"contains", "720p", "replace", "1080p", "x.720p.720p.mkv", "x.1080p.1080p.mkv"},
        {"contains", "[广告]", "remove", "", "[广告]电影[广告].mkv", "电影.mkv"},
        {"regex", "\\d+", "replace", "#", "s01e02.mkv", "s#e#.mkv"},
        {"regex", "\\s+", "remove", "", "a b  c.txt", "abc.txt"},
        {"regex", "\\d+", "prefix", "新_", "第1集.mp4", "新_第1集.mp4"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(renamed({.mode = row.mode, .pattern = row.pattern, .action = row.action, .text = row.text}, row.name),
                  row.expected)
            << row.mode << " " << row.pattern << " " << row.action << " on " << row.name;
    }
}

TEST(SyncRenameRules, RegexReplacementsExpandDollarReferences) {
    struct Row {
        std::string pattern, replacement, name, expected;
    };
    // An unbraced reference takes the longest run of word characters as its name, so "$1_x" asks
    // for a group "1_x" and yields nothing, while "${1}_x" gives "1_x". A "$" with no name after
    // it stays as it is. For "(a)|(b)" on "ab", the first match leaves group 2 empty ("[]") and
    // the second fills it ("[b]").
    const std::vector<Row> rows = {
        {"(\\d+)", "E$1", "第12集.mkv", "第E12集.mkv"},
        {"(\\d+)", "$$1", "a1", "a$1"},
        {"(\\d)", "$1_x", "a1", "a"},      // the group named "1_x" does not exist
        {"(\\d)", "${1}_x", "a1", "a1_x"},
        {"(\\d)", "[$2]", "a1", "a[]"},    // no group 2
        {"(?P<ep>\\d+)", "E${ep}", "第3集", "第E3集"},
        {"(?<ep>\\d+)", "E$ep.", "第3集", "第E3.集"},
        {"(a)|(b)", "[$2]", "ab", "[][b]"},  // a group that took no part is empty
        {"x", "$", "axb", "a$b"},
        {"x", "$-", "axb", "a$-b"},
        // An empty match at every boundary, none right after a match.
        {"x*", "-", "abc", "-a-b-c-"},
        {"x*", "-", "axxb", "-a-b-"},
        // RE2's \w is ASCII: Chinese letters are no word characters.
        {"\\w+", "X", "电影.mkv", "电影.X"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(renamed({.mode = "regex", .pattern = row.pattern, .action = "replace", .text = row.replacement}, row.name),
                  row.expected)
            << row.pattern << " → " << row.replacement << " on " << row.name;
    }
}

TEST(SyncRenameRules, RulesChainAndTheLabelIsTheFirstThatChangedTheName) {
    // "a.txt" passes the delete rule unchanged, becomes "x_a.txt" at the prefix and "x_a_v.txt" at
    // the suffix. The disabled rule would match by then but is skipped, and so is the one of type
    // "exclude", although it has a prefix action.
    auto chained = apply_rename_rules_to_name(
        "a.txt", false,
        engine({{.pattern = "*", .action = "delete", .description = "先不动"},
                {.pattern = "*", .action = "prefix", .text = "x_"},
                {.pattern = "*", .action = "suffix", .text = "_v", .description = "加版本"},
                {.pattern = "x_*", .action = "prefix", .text = "disabled_", .enabled = false},
                {.pattern = "*", .action = "prefix", .text = "exclude_", .type = "exclude"}}));
    EXPECT_EQ(chained.name, "x_a_v.txt");
    // The first rule has a description but changed nothing, and the third changed the name too
    // late, so the label comes from the second, which has no description and shows its pattern.
    EXPECT_EQ(chained.rule_label, "规则: *");

    // A later rule sees the name the earlier ones made.
    auto later = apply_rename_rules_to_name(
        "a.txt", false,
        engine({{.mode = "exact", .pattern = "a.txt", .action = "replace", .text = "b.txt", .description = ""},
                {.pattern = "a*", .action = "prefix", .text = "z"}}));
    // The second rule's "a*" fits the original name but not "b.txt"; a "z" in front would mean
    // that rules were matched against the original.
    EXPECT_EQ(later.name, "b.txt");
    EXPECT_EQ(later.rule_label, "");  // an empty description is still the label

    auto unchanged = apply_rename_rules_to_name(
        "a.txt", false, engine({{.mode = "contains", .pattern = "zzz", .action = "replace", .text = "y"},
                                {.mode = "regex", .pattern = "q", .action = "remove"}}));
    EXPECT_EQ(unchanged.name, "a.txt");
    // No label at all says that no rule changed the name, which is different from the empty label
    // above.
    EXPECT_FALSE(unchanged.rule_label);

    // Folder rules do not touch files, and file rules not folders.
    auto folder_rule = engine({{.pattern = "*", .action = "prefix", .text = "d_", .target = "directory"}});
    // The same rule and the same name, told apart by the folder flag alone.
    EXPECT_EQ(apply_rename_rules_to_name("a", false, folder_rule).name, "a");
    EXPECT_EQ(apply_rename_rules_to_name("a", true, folder_rule).name, "d_a");
}

TEST(SyncRenameRules, NumbersGoBeforeTheLastDot) {
    struct Row {
        std::string name;
        std::size_t number;
        std::string expected;
    };
    for (const auto& row : std::vector<Row>{{"x.txt", 3, "x_3.txt"},
                                            {"readme", 1, "readme_1"},
                                            {"a.tar.gz", 2, "a.tar_2.gz"},
                                            {".env", 1, "_1.env"},
                                            {".profile", 2, "_2.profile"}}) {
        EXPECT_EQ(numbered_name(row.name, row.number), row.expected) << row.name;
        // The reverse check must accept whatever numbered_name makes, or a later run would not
        // recognise a name that an earlier run had numbered.
        EXPECT_TRUE(is_name_or_numbered(row.expected, row.name)) << row.expected;
    }
    EXPECT_TRUE(is_name_or_numbered("x.txt", "x.txt"));
    // Near misses of "x.txt": letters or nothing where the number belongs, the number after the
    // extension, another stem, another extension, and another case, since this comparison tells
    // "X" from "x".
    for (const auto* other : {"x_a.txt", "x_.txt", "x.txt_1", "y_1.txt", "x_1.doc", "X_1.txt"}) {
        EXPECT_FALSE(is_name_or_numbered(other, "x.txt")) << other;
    }
}

TEST(SyncRenameRules, RenamedFoldersRewritePathsThroughTheLongestFolderAbove) {
    DirRenameMap renames;
    renames.insert("/t/A", {"/t/C", "规则: A"});
    // Keys are the old paths, and the value for a deeper folder already holds its parent's new
    // name. One replacement through the longest matching key thus gives the full path:
    // "/t/A/s/f.txt" becomes "/t/C/s2/f.txt". Using "/t/A" instead would give "/t/C/s/f.txt".
    renames.insert("/t/A/s", {"/t/C/s2", "规则: s"});
    struct Row {
        std::string path, expected;
    };
    // "/t/A/sx" begins with the text of "/t/A/s" but is not below it, so it falls back to "/t/A"
    // and keeps its own name. A path above or outside the renamed folders comes back unchanged.
    for (const auto& row : std::vector<Row>{{"/t/A", "/t/C"},
                                            {"/t/A/f.txt", "/t/C/f.txt"},
                                            {"/t/A/s/f.txt", "/t/C/s2/f.txt"},
                                            {"/t/A/sx/f.txt", "/t/C/sx/f.txt"},
                                            // A folder whose name merely starts the same is another folder.
                                            {"/t/AB/x", "/t/AB/x"},
                                            {"/t", "/t"},
                                            {"/u/A", "/u/A"}}) {
        EXPECT_EQ(map_renamed_dir_path(row.path, renames), row.expected) << row.path;
    }
    EXPECT_EQ(map_renamed_dir_path("/t/A/x", DirRenameMap{}), "/t/A/x");
}

// Checks the planning of folder names on plain job lists, without a drive or a run.
class SyncFolderRenames : public ::testing::Test {
protected:
    // Returns the new target folder for each old one. Renaming takes two steps:
    // rename_target_directories works out the whole map from the old paths, then apply_dir_renames
    // rewrites the jobs with it. Pieces of the path up to `root` are not up for renaming.
    std::map<std::string, std::string> rename(const std::vector<std::string>& folders, const std::vector<Rule>& rules,
                                              const std::string& root = "/t") {
        std::vector<SyncDirJob> jobs;
        for (const auto& folder : folders) jobs.push_back({.source_dir = "/s", .target_dir = folder});
        auto renames = rename_target_directories(log, jobs, engine(rules), root);
        apply_dir_renames(jobs, renames);
        std::map<std::string, std::string> out;
        // Jobs are matched to their old paths by index, so the jobs must keep the order of
        // `folders`.
        for (std::size_t i = 0; i < jobs.size(); ++i) out[folders[i]] = jobs[i].target_dir;
        return out;
    }

    run_frame::TaskReporter log = baidu_sync::executor::sync_run_log(platform::Window{}, nullptr, std::make_shared<runtime::FakeClock>(0), "task");
    // Sends two siblings to one name to force a collision. The anchors make it fit a whole path
    // piece, so "A" and "B" match but a longer name containing them does not.
    const Rule a_or_b_to_c{.mode = "regex", .pattern = "^[AB]$", .action = "replace", .text = "C", .target = "directory"};
};

TEST_F(SyncFolderRenames, CollisionsAreNumberedAndChildrenFollowTheirParent) {
    // "A" comes first and takes "C"; "B" then finds it taken and gets "C_1". Both have a child
    // "y", which needs no number because the new parents differ.
    auto moved = rename({"/t/A", "/t/B", "/t/A/y", "/t/B/y", "/t/B/z"}, {a_or_b_to_c});
    EXPECT_EQ(moved["/t/A"], "/t/C");
    EXPECT_EQ(moved["/t/B"], "/t/C_1");
    EXPECT_EQ(moved["/t/A/y"], "/t/C/y");
    EXPECT_EQ(moved["/t/B/y"], "/t/C_1/y");
    EXPECT_EQ(moved["/t/B/z"], "/t/C_1/z");
}

TEST_F(SyncFolderRenames, FoldersTheRulesLeaveAloneAreTakenToo) {
    // Names that stay are reserved before numbers are given out, although "A" and "B" come earlier
    // in the list. "C" is held by "c" and "C_1" by itself, so the first free number is 2.
    auto moved = rename({"/t/A", "/t/B", "/t/c", "/t/C_1"}, {a_or_b_to_c});
    EXPECT_EQ(moved["/t/c"], "/t/c");
    EXPECT_EQ(moved["/t/C_1"], "/t/C_1");
    EXPECT_EQ(moved["/t/A"], "/t/C_2");  // "/t/c" is the drive's "/t/C"
    EXPECT_EQ(moved["/t/B"], "/t/C_3");
}

TEST_F(SyncFolderRenames, OnlyPiecesBelowTheTargetRootAndOnlyIntoSafeNames) {
    // The root itself has a piece "A", which must stay because the user chose that path. Below it,
    // "A" and the "B" inside it both become "C", at different depths and so without a collision.
    auto moved = rename({"/A/t/A", "/A/t/A/B"}, {a_or_b_to_c}, "/A/t");
    EXPECT_EQ(moved["/A/t/A"], "/A/t/C");
    EXPECT_EQ(moved["/A/t/A/B"], "/A/t/C/C");

    // Results that cannot be one folder name: empty, the parent reference, one with a slash, and
    // one with a control character. The folder then keeps its old name.
    for (const auto& unsafe : std::vector<Rule>{{.mode = "exact", .pattern = "A", .action = "remove"},
                                                {.mode = "exact", .pattern = "A", .action = "replace", .text = ".."},
                                                {.mode = "exact", .pattern = "A", .action = "replace", .text = "x/y"},
                                                {.mode = "exact", .pattern = "A", .action = "replace", .text = "a\tb"}}) {
        // The second rule shows that a refused rename stops at its own folder: "B" below it is
        // still renamed to "nB".
        auto kept = rename({"/t/A", "/t/A/B"}, {unsafe, {.mode = "exact", .pattern = "B", .action = "prefix", .text = "n"}});
        EXPECT_EQ(kept["/t/A"], "/t/A") << unsafe.text;
        EXPECT_EQ(kept["/t/A/B"], "/t/A/nB") << unsafe.text;
    }
    EXPECT_EQ(rename({"/t/A"}, {{.pattern = "*", .action = "prefix", .text = "x", .enabled = false}})["/t/A"], "/t/A");
}

// Runs on the fake drive: a share of kSource saved into kTarget.
constexpr std::int64_t kUser = 11;
constexpr std::int64_t kSharer = 99;
const std::string kSource = "/分享/剧集";
const std::string kTarget = "/我的资源/追剧";
// A run saves the shared folder under its own name below the target, so the files of kSource are
// looked for here and not directly in kTarget.
const std::string kRoot = kTarget + "/剧集";

// Runs whole tasks against the fake drive. The drive, store, history and limiter live as long as
// the test, so a second run meets what the first one left.
class SyncRenameRun : public ::testing::Test, public SyncStoreFixture {
protected:
    SyncRenameRun() {
        // Waits for pacing and retries pass on the fake clock without holding up the test.
        clock->set_auto_advance(true);
        auto connection = db::connection::open_db(dir / db::kDatabaseFileName).value();
        history = std::make_shared<run_frame::TaskHistoryDb>(std::move(connection), clock);
        drive.add_account({.bduss = "b11", .stoken = "s", .uk = kUser, .username = "me", .bdstoken = "tok11"});
        drive.add_account({.bduss = "b99", .stoken = "s99", .uk = kSharer, .username = "sharer", .bdstoken = "tok99"});
        // The sharer has an account on the fake drive but is not added here, since runs are made
        // as the user.
        add_account(kUser);
        drive.set_task_running_queries(0);  // renames and deletions are done when answered
        drive.add_folder(kSharer, kSource);
        drive.add_share({.surl = "1abc", .pwd = "x1y2", .owner_uk = kSharer, .paths = {kSource}, .title = "剧集"});
    }

    // Makes a share task with the given rules. Tests that loop over rows pass a target of their
    // own per row, so that a file saved by one row is not found present by the next.
    std::string make_task(bool full_sync, const std::vector<Rule>& rules, const std::string& target = kTarget) {
        auto input = share_input(kUser);
        input.source_selected_dirs = {kSource};
        input.target_path = target;
        input.full_sync = full_sync;
        input.sync_rules = rules_json(rules);
        return create(input);
    }

    // Builds a new executor per call, so nothing carries over from run to run inside the executor
    // itself. The task is read from the store again each time, and a failure is turned into its
    // words for comparison.
    std::expected<SyncRunOutcome, std::string> run(const std::string& id, runtime::CancellationToken token = {}) {
        auto factory = make_executor_factory(
            {std::make_shared<file_api::FileApiClient>(drive.origin()), clock, std::chrono::milliseconds(100)});
        auto executor = factory({store, history, limiter}).value();
        return in_words(executor->execute_sync_task(task(id), platform::Window{"main", nullptr}, token));
    }

    std::vector<std::string> log_lines(const std::string& id) {
        std::vector<std::string> lines;
        auto stored = history->get_logs("sync", id, -1).value();
        for (const auto& line : stored) lines.push_back(line.level + " " + line.message);
        return lines;
    }
    ::testing::AssertionResult logged(const std::string& id, const std::string& line) {
        // Lines must match in full, level included, so a miss prints the whole log to show what
        // was written instead.
        auto lines = log_lines(id);
        if (std::find(lines.begin(), lines.end(), line) != lines.end()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no line \"" << line << "\" in:\n" << fmt::format("{}", fmt::join(lines, "\n"));
    }
    // Reads the rename records of one execution, leaving out those of other operations such as
    // transfers. Their order is kept, because tests check them by index.
    std::vector<SyncFileRecord> renames(const std::string& id) {
        auto row = store->list_execution_logs(id, 1).value().at(0);
        std::vector<SyncFileRecord> out;
        auto records = store->list_file_records(row.id).value();
        for (auto& record : records) {
            if (record.operation_type == "rename") out.push_back(std::move(record));
        }
        return out;
    }
    // Deletions use the same endpoint, so counting its requests alone would be too many; the
    // operation at the start of the query tells them apart.
    std::size_t rename_requests() const {
        auto all = drive.requests_to("/api/filemanager");
        return std::count_if(all.begin(), all.end(), [](const auto& r) { return r.query.starts_with("opera=rename"); });
    }
    bool present(const std::string& path) const { return drive.entry(kUser, path).has_value(); }

    fakes::FakeDrive drive;
    std::shared_ptr<run_frame::TaskHistoryDb> history;
    // Uses the same fake clock as the executor, so a wait for a free slot ends when that clock
    // moves.
    std::shared_ptr<pacing::ApiRateLimiter> limiter =
        std::make_shared<pacing::ApiRateLimiter>(pacing::BatchConfig::defaults().api_rate_limit, clock);
    // This pattern also fits its own result: "[HD]a.mp4" still ends in ".mp4". Applied to the name
    // on the drive it would add another prefix at every run, so names must be worked out from the
    // source's name.
    const Rule hd_prefix{.pattern = "*.mp4", .action = "prefix", .text = "[HD]", .target = "file"};
};

TEST_F(SyncRenameRun, AFullSyncRenamesNewFilesAndPresentCopiesAndTheNextRunLeavesThemBe) {
    drive.add_file(kSharer, kSource + "/a.mp4", 10, "md5-a");
    drive.add_file(kSharer, kSource + "/b.mp4", 20, "md5-b");
    drive.add_file(kSharer, kSource + "/c.txt", 1, "md5-c");
    drive.add_file(kSharer, kSource + "/ep1.mkv", 1, "md5-e1");
    drive.add_file(kSharer, kSource + "/ep2.mkv", 1, "md5-e2");
    drive.add_file(kUser, kRoot + "/旧名.mp4", 20, "md5-b");  // b.mp4 saved before under another name
    // Its md5 belongs to no source file, so a full sync deletes it, while the other present file
    // survives by its content.
    drive.add_file(kUser, kRoot + "/孤儿.mp4", 1, "orphan");
    // "ep1.mkv" and "ep2.mkv" both turn into "ep.mkv" under this rule, so they end up as
    // "ep_1.mkv" and "ep_2.mkv".
    auto id = make_task(true, {hd_prefix, {.mode = "regex", .pattern = "^ep\\d+", .action = "replace", .text = "ep"}});

    auto first = run(id);
    ASSERT_TRUE(first) << first.error();
    // Five source files: b.mp4 is present by md5, which leaves four to save. The four renames are
    // that present copy plus a.mp4, ep1.mkv and ep2.mkv; c.txt fits no rule.
    EXPECT_EQ(first->files_new, 4);
    EXPECT_EQ(first->files_renamed, 4);
    EXPECT_EQ(first->files_deleted, 1);
    EXPECT_EQ(first->files_failed, 0);
    for (const auto* name : {"[HD]a.mp4", "[HD]b.mp4", "c.txt", "ep_1.mkv", "ep_2.mkv"}) {
        EXPECT_TRUE(present(kRoot + "/" + name)) << name;
    }
    for (const auto* name : {"a.mp4", "旧名.mp4", "ep1.mkv", "ep2.mkv", "孤儿.mp4"}) EXPECT_FALSE(present(kRoot + "/" + name)) << name;
    EXPECT_TRUE(logged(id, "success 重命名: 旧名.mp4 → [HD]b.mp4 (规则: *.mp4)"));
    EXPECT_TRUE(logged(id, "info 检查重命名: 检查 5 个文件，MD5匹配 1 个，重命名 1 个"));
    EXPECT_TRUE(logged(id, "warning 检测到 2 个文件将被重命名为 ep.mkv，自动添加序号"));
    EXPECT_TRUE(logged(id, "success 重命名: ep2.mkv → ep_2.mkv (规则: ^ep\\d+)"));
    EXPECT_TRUE(logged(id, "info 重命名 3 个新转存文件"));
    auto records = renames(id);
    ASSERT_EQ(records.size(), 4u);
    // Present copies are renamed before the newly saved files, so this record comes first. It has
    // no source path and a size of 0, unlike a new file's record, which names its source; in both
    // the target path is the one before the rename.
    EXPECT_EQ(records[0].filename, "旧名.mp4");
    EXPECT_EQ(records[0].new_name, "[HD]b.mp4");
    EXPECT_EQ(records[0].target_path, kRoot + "/旧名.mp4");
    EXPECT_EQ(records[0].file_size, 0);
    EXPECT_FALSE(records[0].source_path);
    EXPECT_EQ(records[1].filename, "a.mp4");
    EXPECT_EQ(records[1].source_path, kSource + "/a.mp4");
    EXPECT_EQ(records[1].target_path, kRoot + "/a.mp4");
    for (const auto& record : records) EXPECT_EQ(record.status, "success") << record.filename;

    // Without this, the empty request lists expected below would still hold the first run's
    // transfers and renames.
    drive.clear_requests();
    auto second = run(id);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->files_new, 0);
    // The numbered episodes count as present too, although the rule's plain result for both is
    // "ep.mkv".
    EXPECT_EQ(second->files_skipped, 5);
    EXPECT_EQ(second->files_renamed, 0);
    EXPECT_EQ(second->files_deleted, 0);
    EXPECT_TRUE(drive.requests_to("/api/filemanager").empty());
    EXPECT_TRUE(drive.requests_to("/share/transfer").empty());
    EXPECT_TRUE(logged(id, "info 检查重命名: 检查 5 个文件，MD5匹配 5 个，重命名 0 个"));
}

TEST_F(SyncRenameRun, AFolderRenamedOntoAnUnchangedJobFolderGetsANumber) {
    drive.add_file(kSharer, kSource + "/A/f1.mp4", 1, "md5-1");
    drive.add_file(kSharer, kSource + "/C/f2.mp4", 1, "md5-2");
    drive.add_file(kSharer, kSource + "/A/深/f3.mp4", 1, "md5-3");
    // No rule changes "C", so its name is reserved and "A" has to become "C_1", with the folder
    // inside it following.
    auto id = make_task(true, {{.mode = "exact", .pattern = "A", .action = "replace", .text = "C", .target = "directory"}});

    auto first = run(id);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->files_new, 3);
    EXPECT_TRUE(present(kRoot + "/C_1/f1.mp4"));
    EXPECT_TRUE(present(kRoot + "/C_1/深/f3.mp4"));
    EXPECT_TRUE(present(kRoot + "/C/f2.mp4"));
    EXPECT_FALSE(present(kRoot + "/A"));
    EXPECT_TRUE(logged(id, fmt::format("info 目录重命名: {0}/A → {0}/C_1 (规则: A)", kRoot)));
    EXPECT_TRUE(renames(id).empty());  // folders are made under their new names, never renamed

    drive.clear_requests();
    // The second run must arrive at "C_1" again. With another number it would save the files anew,
    // and this full sync would delete the ones under "C_1".
    auto second = run(id);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->files_new, 0);
    EXPECT_EQ(second->files_deleted, 0);
    EXPECT_TRUE(drive.requests_to("/api/filemanager").empty());
}

TEST_F(SyncRenameRun, RenameAnswersOfTheDrive) {
    struct Row {
        int errno_value;
        int times;
        std::size_t requests;
        std::string status;
        std::optional<std::string> error;
    };
    // The first row expects a single request, so that refusal is not retried. In the second the
    // refusal is scripted once: request one is refused, request two succeeds, and no failure is
    // recorded.
    const std::vector<Row> rows = {
        {-9, -1, 1, "failed", "重命名: 文件创建失败"},
        {-62, 1, 2, "success", std::nullopt},  // rate limited: waited out and sent again
    };
    drive.add_file(kSharer, kSource + "/a.mp4", 10, "md5-a");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.errno_value);
        drive.clear_scripts();
        drive.clear_requests();
        drive.script({.path = "/api/filemanager", .query_param = "opera=rename", .times = row.times,
                      .errno_value = row.errno_value});
        const auto target = fmt::format("/行{}", row.errno_value);
        auto id = make_task(false, {hd_prefix}, target);
        auto outcome = run(id);
        ASSERT_TRUE(outcome) << outcome.error();
        // The transfer was done before the rename, so the file counts as new even where the rename
        // fails; it then stays under its old name and the run still completes.
        EXPECT_EQ(outcome->files_new, 1);
        EXPECT_EQ(outcome->files_renamed, row.error ? 0 : 1);
        EXPECT_EQ(rename_requests(), row.requests);
        auto records = renames(id);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].status, row.status);
        EXPECT_EQ(records[0].error_message, row.error);
        EXPECT_EQ(present(target + "/剧集/[HD]a.mp4"), !row.error);
        if (row.error) {
            EXPECT_TRUE(logged(id, fmt::format("error 重命名失败: a.mp4 → [HD]a.mp4 ({})", *row.error)));
        }
    }
}

TEST_F(SyncRenameRun, AnExpiredSessionAtARenameFailsTheRunAfterRecordingIt) {
    drive.add_file(kSharer, kSource + "/a.mp4", 10, "md5-a");
    drive.add_file(kSharer, kSource + "/b.mp4", 10, "md5-b");
    // Unlike a refusal that concerns one file, an expired session would meet the next rename too,
    // so it ends the run.
    drive.script({.path = "/api/filemanager", .query_param = "opera=rename", .times = -1, .errno_value = -6});
    auto id = make_task(false, {hd_prefix});
    auto outcome = run(id);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), std::string(file_api::kSessionExpiredError));
    auto row = store->list_execution_logs(id, 1).value().at(0);
    EXPECT_EQ(row.status, "failed");
    EXPECT_EQ(row.files_new, 2);  // what the run did before still counts
    // Two files were waiting for a rename; one request and one record show that the second was not
    // tried.
    EXPECT_EQ(rename_requests(), 1u);
    auto records = renames(id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].error_message, std::string(file_api::kSessionExpiredError));
}

TEST_F(SyncRenameRun, PresentCopiesAreRenamedOnlyDirectlyInTheJobFolderAndOnlyOnce) {
    // Two sources with one content: the copy that bears b's name stays b's.
    drive.add_file(kSharer, kSource + "/a.mp4", 10, "same");
    drive.add_file(kSharer, kSource + "/b.mp4", 10, "same");
    // a.mp4 matches this copy by content and would want it as "[HD]a.mp4". Renaming it would take
    // away b's correct name, and a later run could swap it back again.
    drive.add_file(kUser, kRoot + "/[HD]b.mp4", 10, "same");
    // A copy in a deeper folder counts as present but is not renamed.
    drive.add_file(kSharer, kSource + "/c.mp4", 10, "deep");
    drive.add_file(kUser, kRoot + "/其他/旧c.mp4", 10, "deep");
    // One present copy for the numbered group names of a previous run.
    drive.add_file(kSharer, kSource + "/ep1.mkv", 1, "e1");
    // With a single episode there is no collision and the rule's result is "ep.mkv". The numbered
    // name is still accepted, or the file would be renamed whenever the size of its group changed.
    drive.add_file(kUser, kRoot + "/ep_1.mkv", 1, "e1");
    auto id = make_task(false, {hd_prefix, {.mode = "regex", .pattern = "^ep\\d+", .action = "replace", .text = "ep"}});
    auto outcome = run(id);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->files_new, 0);
    EXPECT_EQ(rename_requests(), 0u);
    EXPECT_TRUE(present(kRoot + "/[HD]b.mp4"));
    EXPECT_TRUE(present(kRoot + "/其他/旧c.mp4"));
    EXPECT_TRUE(present(kRoot + "/ep_1.mkv"));
    // Four source files match although just three copies exist, because a.mp4 and b.mp4 share one.
    EXPECT_TRUE(logged(id, "info 检查重命名: 检查 4 个文件，MD5匹配 4 个，重命名 0 个"));
}

TEST_F(SyncRenameRun, RenamesRecordedAsFailedWithoutARequest) {
    struct Row {
        std::string name;
        Rule rule;
        bool transfer_fails;
        std::string new_name;
    };
    // The long name comes to 305 characters, 300 from the prefix and 5 from "a.mp4". In each row
    // the wanted name is recorded even though it was not sent.
    const std::vector<Row> rows = {
        // A file the transfer did not save is not there to rename.
        {"unsaved", hd_prefix, true, "[HD]a.mp4"},
        // A result that is no safe name is never sent.
        {"unsafe", {.mode = "exact", .pattern = "a.mp4", .action = "replace", .text = "../a.mp4"}, false, "../a.mp4"},
        {"too long", {.pattern = "*", .action = "prefix", .text = std::string(300, 'x')}, false, std::string(300, 'x') + "a.mp4"},
    };
    drive.add_file(kSharer, kSource + "/a.mp4", 10, "md5-a");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the transfer failure scripted by the first row, which would otherwise keep the
        // later rows from saving their file.
        drive.clear_scripts();
        drive.clear_requests();
        if (row.transfer_fails) drive.script({.path = "/share/transfer", .times = -1, .errno_value = -7});
        const auto target = "/" + row.name;
        auto id = make_task(false, {row.rule}, target);
        auto outcome = run(id);
        ASSERT_TRUE(outcome) << outcome.error();
        // A refused rename does not make the file a failed one: it was saved and remains as
        // "a.mp4". The count comes from the transfer alone.
        EXPECT_EQ(outcome->files_failed, row.transfer_fails ? 1 : 0);
        EXPECT_EQ(outcome->files_renamed, 0);
        EXPECT_EQ(rename_requests(), 0u);
        EXPECT_EQ(present(target + "/剧集/a.mp4"), !row.transfer_fails);
        auto records = renames(id);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].status, "failed");
        EXPECT_EQ(records[0].new_name, row.new_name);
    }
}

TEST_F(SyncRenameRun, AStopBeforeARenameSendsNoRename) {
    drive.add_file(kSharer, kSource + "/a.mp4", 10, "md5-a");
    // The transfer is answered late, so the stop lands while it is on the wire.
    drive.script({.path = "/share/transfer", .times = -1, .delay = std::chrono::milliseconds(300), .cookies_only = true});
    auto id = make_task(false, {hd_prefix});
    // run takes the token by value, so the stop reaches it because copies of a token share one
    // state.
    runtime::CancellationToken token;
    // Cancels from a second thread, since run blocks this one. Waiting for the request to show up
    // at the drive puts the stop after the transfer was sent, and the delayed answer leaves time
    // for it to land before any rename.
    std::thread stopper([&] {
        while (drive.requests_to("/share/transfer").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        token.cancel();
    });
    auto outcome = run(id, token);
    // Must come before the ASSERT below, which returns from the test on failure: destroying a
    // thread that has not been joined ends the whole process.
    stopper.join();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(store->list_execution_logs(id, 1).value().at(0).status, "cancelled");
    EXPECT_EQ(rename_requests(), 0u);
    // A rename that the stop prevented leaves no record, whereas one given up because its file was
    // not saved is recorded as failed.
    EXPECT_TRUE(renames(id).empty());
}

}  // namespace
}  // namespace vextral::testing
