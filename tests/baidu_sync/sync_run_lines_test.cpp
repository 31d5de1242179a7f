// Delete rules on the fake drive, and the run log's own lines: what a user
// reads of a run says what it did and nothing it did not.

#include "baidu_sync/executor/source_walk.h"
#include "sync_run_fixture.h"

namespace vextral::testing {
namespace {

using SyncRunLines = SyncRunFixture;

// Builds the JSON text of one delete rule with glob matching. The pattern doubles as the id, and
// the description key is absent, not null, when none is given. The result is a single object, so a
// caller has to wrap it in an array before storing it as a task's rules.
std::string rule(std::string_view pattern, std::string_view target, bool enabled = true,
                 std::optional<std::string_view> description = std::nullopt) {
    auto rule = nlohmann::json{{"id", pattern},     {"enabled", enabled},   {"rule_type", "delete"},
                               {"target", target},  {"match_mode", "glob"}, {"pattern", pattern}};
    if (description) rule["description"] = *description;
    return rule.dump();
}

// The rules act on the whole target tree after saving, so they also remove files that were there
// before the run. That is why each row plants its own .tmp files and old_dir under the root
// instead of relying on what the transfer brings in.
TEST_F(SyncRunLines, DeleteRulesDeleteWhatTheyNameAfterTheTransfer) {
    struct Row {
        std::string name;
        std::vector<std::string> rules;
        // Entries are matched as prefixes, so "old_dir" stands for the folder and everything in
        // it. A deleted folder therefore counts as one deletion and one record, however many files
        // it held.
        std::vector<std::string> gone;  // below the row's root
        std::vector<std::string> lines;  // among the run log's lines
        bool folder_record = false;
    };
    // In the last row x.tmp matches both "x.*" and "*.tmp"; the earlier rule wins, and its
    // description 临时 is what the line shows. y.tmp matches only "*.tmp", which has no description,
    // so the line falls back to the pattern.
    const std::vector<Row> rows = {
        {"matching", {rule("*.tmp", "file")}, {"x.tmp", "sub/y.tmp"}, {"warning 删除 文件: x.tmp (规则: *.tmp)"}},
        {"non-matching", {rule("*.bak", "file")}, {}, {}},
        {"disabled", {rule("*.tmp", "file", false)}, {}, {}},
        {"folders", {rule("old_*", "directory")}, {"old_dir"}, {"warning 删除 目录: old_dir (规则: old_*)"}, true},
        {"first matching rule names the line",
         {rule("*.bak", "file"), rule("x.*", "both", true, "临时"), rule("*.tmp", "file")},
         {"x.tmp", "sub/y.tmp"},
         {"warning 删除 文件: x.tmp (规则: 临时)", "warning 删除 文件: y.tmp (规则: *.tmp)"}},
    };
    // Together with sub/b.mp4 this makes three source files, hence files_new is 3 in every row.
    add_files(kSource, 2);
    drive.add_file(kSharer, kSource + "/sub/b.mp4", 1, "b");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A target per row keeps one row's saved and deleted files out of the next; with a shared
        // one, later rows would find the sources already saved and skip them.
        const auto target = kTarget + "/" + row.name;
        const auto root = target + "/剧集";
        // The user's own files beside what the run saves.
        drive.add_file(kUser, root + "/x.tmp", 1, "x");
        drive.add_file(kUser, root + "/keep.txt", 1, "k");
        drive.add_file(kUser, root + "/old_dir/inside.mp4", 1, "i");
        drive.add_file(kUser, root + "/sub/y.tmp", 1, "y");
        auto input = share_input(kUser);
        input.source_selected_dirs = {kSource};
        input.target_path = target;
        input.sync_rules = "[" + fmt::format("{}", fmt::join(row.rules, ",")) + "]";
        auto id = create(input);

        auto outcome = run(id);
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(outcome->files_new, 3);
        EXPECT_EQ(outcome->files_deleted, static_cast<std::int32_t>(row.gone.size()));
        for (const auto& rel : {"x.tmp", "keep.txt", "old_dir/inside.mp4", "sub/y.tmp", "f000.bin", "sub/b.mp4"}) {
            const bool gone = std::any_of(row.gone.begin(), row.gone.end(), [&](const auto& g) { return std::string_view(rel).starts_with(g); });
            EXPECT_EQ(present(root + "/" + rel), !gone) << rel;
        }
        auto lines = log_lines(id);
        for (const auto& line : row.lines) EXPECT_TRUE(has_line(lines, line)) << line << ::testing::PrintToString(lines);
        auto records = records_of(last_run(id).id);
        // Saved files leave records too, so only the deletions are kept before counting.
        std::erase_if(records, [](const auto& r) { return r.status != "deleted"; });
        EXPECT_EQ(records.size(), row.gone.size());
        EXPECT_EQ(std::any_of(records.begin(), records.end(), [](const auto& r) { return r.is_directory.value_or(false); }), row.folder_record);
    }
}

TEST_F(SyncRunLines, TheTransferClosesWithItsCountsOnlyWhenSomethingFailed) {
    add_files(kSource, 2);
    auto id = make_task();
    ASSERT_TRUE(run(id));
    EXPECT_FALSE(has_line(log_lines(id), "转存完成"));

    // The two files of the first run are already in the target and get skipped, so the refused
    // transfer concerns this one alone: 0 succeeded, 1 failed.
    drive.add_file(kSharer, kSource + "/new.mp4", 1, "new");
    drive.script({.path = "/share/transfer", .times = -1, .errno_value = -7});
    clock->advance(std::chrono::minutes(1));
    (void)run(id);
    EXPECT_TRUE(has_line(log_lines(id), "warning 转存完成：成功 0 个，失败 1 个")) << ::testing::PrintToString(log_lines(id));
}

TEST_F(SyncRunLines, FriendAndGroupFailuresNameTheirMessage) {
    drive.add_file(kSharer, kSource + "/a.mp4", 1, "a");
    // Friend and group transfers go to the same path, so this one script, which keeps answering,
    // covers both passes of the loop.
    drive.script({.path = "/mbox/msg/transfer", .times = -1, .errno_value = -7});
    for (const auto& [type, line] : std::vector<std::pair<std::string, std::string>>{
             {"friend", "error 转存好友文件失败 (msg_id=m1): "}, {"group", "error 转存群组文件失败 (msg_id=gm1, gid=g1): "}}) {
        auto id = make_social_task(type, kTarget + "/" + type);
        (void)run(id);
        auto lines = log_lines(id);
        EXPECT_TRUE(has_line(lines, line)) << type << ::testing::PrintToString(lines);
        // The line naming the message takes the place of the general batch failure line; both
        // together would report one failure twice.
        EXPECT_FALSE(has_line(lines, "转存批次失败")) << type;
    }
}

TEST_F(SyncRunLines, AnEmptyFolderHasOneLineAlsoWhenItHoldsOnlyAnExcludedFolder) {
    drive.add_file(kSharer, kSource + "/a.mp4", 1, "a");
    drive.add_folder(kSharer, kSource + "/空");
    // With 排除 excluded, nothing is left to save under 外, so the run has to create it as an empty
    // folder just like 空.
    drive.add_file(kSharer, kSource + "/外/排除/x.mp4", 1, "x");
    auto id = make_task(false, R"([{"id":"e","enabled":true,"rule_type":"exclude","target":"directory","match_mode":"exact","pattern":"排除"}])");
    ASSERT_TRUE(run(id));
    auto lines = log_lines(id);
    for (const auto& dir : {kRoot + "/空", kRoot + "/外"}) {
        EXPECT_TRUE(present(dir)) << dir;
        // Compares whole lines and expects exactly one, so a folder reported twice fails here.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "success 创建空目录: " + dir), 1) << dir;
        EXPECT_FALSE(has_line(lines, "创建目录成功: " + dir)) << dir;
    }
    EXPECT_FALSE(present(kRoot + "/外/排除"));
}

TEST_F(SyncRunLines, RenamesDoneBeforeARunEndsAreCounted) {
    drive.add_file(kSharer, kSource + "/a.mp4", 1, "a");
    drive.add_file(kSharer, kSource + "/b.mp4", 1, "b");
    // The second rename finds the session over, which ends the run.
    drive.script({.path = "/api/filemanager", .times = -1, .skip = 1, .errno_value = -6});
    auto id = make_task(false, R"([{"id":"n","enabled":true,"rule_type":"rename","target":"file","match_mode":"glob",)"
                               R"("pattern":"*.mp4","action":{"type":"prefix","text":"新_"}}])");
    EXPECT_FALSE(run(id));
    auto row = last_run(id);
    EXPECT_EQ(row.status, "failed");
    // Both files are transferred before renaming starts, so files_new is 2 although the run fails;
    // only the first rename got through, which leaves files_renamed at 1.
    EXPECT_EQ(row.files_new, 2);
    EXPECT_EQ(row.files_renamed, 1);
}

TEST_F(SyncRunLines, AnAnswerWithoutItsFileListIsToldInPlainWords) {
    struct Row {
        std::string name;
        std::string type;  // "share", "friend" or "group"
        fakes::ScriptedAnswer answer;
        bool run_fails;    // a source listing ends the run; a target listing only its folder
        std::string line;  // the run log's last line when the run fails
    };
    const std::string reason = "网盘返回了无法识别的应答（缺少文件列表）";
    // The answer reports success but carries no list, so the failure must come from noticing the
    // missing list, not from an error code.
    const std::string no_list = R"({"errno":0})";
    const std::vector<Row> rows = {
        {"share folder", "share", {.path = "/share/list", .query_prefix = "is_from_web=true", .times = -1, .body = no_list},
         true, "error 任务失败: 获取分享文件列表失败（" + kSource + "）: " + reason},
        {"friend folder", "friend", {.path = "/mbox/msg/shareinfo", .query_param = "type=1", .times = -1, .body = no_list},
         true, "error 任务失败: 获取好友文件列表失败（" + kSource + "）: " + reason},
        {"group folder", "group", {.path = "/mbox/msg/shareinfo", .query_param = "type=2", .times = -1, .body = no_list},
         true, "error 任务失败: 获取群组文件列表失败（" + kSource + "）: " + reason},
        {"target folder", "share", {.path = "/api/list", .times = -1, .body = no_list},
         false, "warning 加载目标目录失败: " + kRoot + " - 获取目标目录文件列表失败（" + kRoot + "）: " + reason},
    };
    drive.add_file(kSharer, kSource + "/a.mp4", 1, "a");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The scripts never run out, so without clearing, the share listing broken in the first
        // row would also fail the last row, which needs it to work.
        drive.clear_scripts();
        drive.script(row.answer);
        auto id = row.type == "share" ? make_task() : make_social_task(row.type, kTarget + "/" + row.name);
        EXPECT_EQ(run(id).has_value(), !row.run_fails);
        auto lines = log_lines(id);
        ASSERT_FALSE(lines.empty());
        // A failed run ends its log with the error, so the last line is compared whole. A target
        // listing failure is only a warning, and the run goes on to write more lines after it.
        if (row.run_fails) EXPECT_EQ(lines.back(), row.line) << ::testing::PrintToString(lines);
        else EXPECT_TRUE(has_line(lines, row.line)) << ::testing::PrintToString(lines);
        EXPECT_FALSE(has_line(lines, "响应缺少"));
    }
}

TEST(SyncFsIds, ReadAsNumbersWithAnOptionalSign) {
    using baidu_sync::executor::read_fs_id;
    EXPECT_EQ(read_fs_id("123"), 123);
    EXPECT_EQ(read_fs_id("+123"), 123);
    EXPECT_EQ(read_fs_id("-5"), -5);
    // The whole text must be one number: a sign alone, a second sign, trailing letters or a
    // leading space are refused, and so is a value of twenty nines, which exceeds 64 bits.
    for (std::string_view bad : {"", "+", "+-5", "12a", " 1", "99999999999999999999"}) EXPECT_FALSE(read_fs_id(bad)) << bad;
}

}  // namespace
}  // namespace vextral::testing
