// How a sync run ends: its status, the summary line and its level, the
// counters of its row and task, and the run log it leaves to read back.

#include "file_api/drive_error.h"
#include "sync_run_fixture.h"

namespace vextral::testing {
namespace {

using SyncRunStatus = SyncRunFixture;

TEST_F(SyncRunStatus, TheRunLogReadsBackAsTheEventsCarriedIt) {
    add_files(kSource, 3);
    drive.add_file(kSharer, kSource + "/花絮/幕后.mp4", 5, "md5-x");
    auto id = make_task();

    ASSERT_TRUE(run(id));
    auto sent = event_lines(id);
    auto stored = log_lines(id);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(stored, sent);
    EXPECT_TRUE(stored.front().starts_with("info 开始同步任务「追剧」")) << stored.front();
    EXPECT_TRUE(has_line(stored, "success 任务完成：新增 4 个，跳过 0 个，失败 0 个，删除 0 个"));

    // A second run replaces the first run's lines with its own.
    ASSERT_TRUE(run(id));
    auto second_sent = event_lines(id);
    auto second_stored = log_lines(id);
    EXPECT_EQ(second_stored, second_sent);
    EXPECT_TRUE(has_line(second_stored, "任务完成：新增 0 个，跳过 4 个"));
    EXPECT_FALSE(has_line(second_stored, "新增 4 个"));
}

TEST_F(SyncRunStatus, StatusSummaryLevelAndCountersFollowWhatTheRunDid) {
    struct Row {
        std::string name;
        bool refused_name;        // one more source file with a name the run refuses
        bool transfers_fail;      // the drive refuses every transfer
        std::string status;
        std::string summary_level;
        std::int32_t files_new, files_failed;
    };
    const std::vector<Row> rows = {
        {"success", false, false, "success", "success", 2, 0},
        {"partial", true, false, "partial", "warning", 2, 1},
        {"failed", false, true, "failed", "error", 0, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto source = kSource + "/" + row.name;
        add_files(source, 2, row.name);
        if (row.refused_name) drive.add_file(kSharer, source + "/bad\x01name.mp4", 1, "bad");
        drive.clear_scripts();
        if (row.transfers_fail) drive.script({.path = "/share/transfer", .times = -1, .errno_value = 2});
        auto input = share_input(kUser);
        input.source_selected_dirs = {source};
        input.target_path = kTarget;
        auto id = create(input);

        auto outcome = run(id);
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(outcome->files_new, row.files_new);
        EXPECT_EQ(outcome->files_failed, row.files_failed);
        auto done = last_run(id);
        EXPECT_EQ(done.status, row.status);
        EXPECT_EQ(done.files_new, row.files_new);
        EXPECT_EQ(done.files_failed, row.files_failed);
        EXPECT_FALSE(done.error_message.has_value());
        EXPECT_TRUE(done.finished_at.has_value());
        EXPECT_GT(done.api_calls_count.value_or(0), 0);
        EXPECT_EQ(records_of(done.id).size(), static_cast<std::size_t>(row.files_new + row.files_failed));
        auto summary = fmt::format("{} 任务完成：新增 {} 个，跳过 0 个，失败 {} 个", row.summary_level, row.files_new,
                                   row.files_failed);
        EXPECT_TRUE(has_line(log_lines(id), summary)) << summary;
        auto after = task(id);
        EXPECT_EQ(after.total_runs, 1);
        EXPECT_EQ(after.last_execution_status, row.status);
    }
}

TEST_F(SyncRunStatus, ARunFailingAfterItsFirstJobKeepsWhatThatJobDid) {
    drive.add_file(kSharer, kSource + "/a.mp4", 10, "md5-a");
    drive.add_file(kSharer, kSource + "/花絮/幕后.mp4", 5, "md5-x");
    // The deeper folder goes first; the session ends at the second transfer.
    drive.script({.path = "/share/transfer", .times = -1, .skip = 1, .errno_value = -6});
    auto expired = hub->subscribe();
    auto id = make_task();

    auto outcome = run(id);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), file_api::kSessionExpiredError);
    auto row = last_run(id);
    EXPECT_EQ(row.status, "failed");
    EXPECT_EQ(row.error_message, std::string(file_api::kSessionExpiredError));
    EXPECT_EQ(row.files_new, 1);
    EXPECT_EQ(row.files_failed, 1);
    EXPECT_TRUE(present(kRoot + "/花絮/幕后.mp4"));
    auto records = records_of(row.id);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].filename, "幕后.mp4");
    EXPECT_EQ(records[0].status, "success");
    EXPECT_EQ(records[1].filename, "a.mp4");
    EXPECT_EQ(records[1].status, "failed");
    EXPECT_EQ(task(id).total_runs, 1);
    EXPECT_EQ(task(id).last_execution_status, "failed");
    auto lines = log_lines(id);
    // The row holds what the run did; the log ends with the failure, no summary after it.
    EXPECT_EQ(lines.back(), fmt::format("error 任务失败: {}", file_api::kSessionExpiredError));
    EXPECT_FALSE(has_line(lines, "任务完成")) << ::testing::PrintToString(lines);
    bool told = false;
    while (auto event = expired->try_next()) told = told || event->name == "baidu-session-expired";
    EXPECT_TRUE(told);
}

}  // namespace
}  // namespace vextral::testing
