// A stop ends a sync run at once, in whatever it waits for, and sends nothing
// more; what the run had done by then is still recorded and counted.

#include <functional>

#include "pacing/pacing_key.h"
#include "sync_run_fixture.h"

namespace vextral::testing {
namespace {

using namespace std::chrono_literals;
using SyncRunStops = SyncRunFixture;

std::size_t count_lines(const std::vector<std::string>& lines, std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.find(text) != line.npos; }));
}

TEST_F(SyncRunStops, AStopInAnyWaitEndsTheRunCancelledWithinASecond) {
    struct Row {
        std::string wait;
        std::function<void(SyncRunStops&)> arrange;
        std::function<bool(SyncRunStops&)> waiting;  // the run sits in that wait
        bool transfer_sent = false;
        // A stop while the drive's task saves: the drive goes on, and the run says so.
        std::string end = "任务已取消";
    };
    auto sleeping = [](SyncRunStops& t) { return t.clock->sleepers() > 0; };
    const std::vector<Row> rows = {
        {"limiter wait",
         [](SyncRunStops& t) {
             // The account's listing bucket is empty: the first listing waits for a token.
             const pacing::RateLimitKey key{pacing::pacing_account_id(kUser), "file_list"};
             for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.limiter->acquire(key, {}));
         },
         sleeping},
        {"retry pause", [](SyncRunStops& t) { t.drive.script({.path = "/api/list", .times = -1, .errno_value = 4}); },
         sleeping},
        {"drive-task poll",
         [](SyncRunStops& t) {
             t.drive.set_transfer_task_threshold(1);
             t.drive.set_task_running_queries(1'000'000);
         },
         [](SyncRunStops& t) { return t.clock->sleepers() > 0 && !t.drive.requests_to("/share/transfer").empty(); },
         true, "已停止等待，任务仍在网盘中进行"},
        {"stalled target read", [](SyncRunStops& t) { t.drive.script({.path = "/api/list", .times = -1, .stall = true}); },
         [](SyncRunStops& t) { return !t.drive.requests_to("/api/list").empty(); }},
        {"stalled source read",
         [](SyncRunStops& t) { t.drive.script({.path = "/share/list", .times = -1, .skip = 1, .stall = true}); },
         [](SyncRunStops& t) { return t.drive.requests_to("/share/list").size() >= 2; }},
    };
    clock->set_auto_advance(false);  // every wait lasts until the stop
    add_files(kSource, 3);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.wait);
        drive.clear_scripts();
        drive.clear_requests();
        // Time stands still here, so no bucket refills: each row starts with full ones.
        limiter = std::make_shared<pacing::ApiRateLimiter>(pacing::BatchConfig::defaults().api_rate_limit, clock);
        auto id = make_task(true);
        row.arrange(*this);
        std::size_t sent_at_stop = 0;
        auto [outcome, took] = run_and_stop(id, [&] {
            if (!row.waiting(*this)) return false;
            sent_at_stop = drive.requests().size();
            return true;
        });
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), row.end);
        EXPECT_LT(took, 1s);
        EXPECT_GT(sent_at_stop, 0u);
        EXPECT_EQ(drive.requests().size(), sent_at_stop) << "a request went out after the stop";
        EXPECT_EQ(drive.requests_to("/share/transfer").size(), row.transfer_sent ? 1u : 0u);
        EXPECT_TRUE(drive.requests_to("/api/filemanager").empty());
        auto done = last_run(id);
        EXPECT_EQ(done.status, "cancelled");
        EXPECT_EQ(done.error_message, row.end);
        EXPECT_EQ(task(id).last_execution_status, "cancelled");
        EXPECT_EQ(count_lines(log_lines(id), "warning " + row.end), 1u) << ::testing::PrintToString(log_lines(id));
        // The files the drive still saves are neither saved nor failed.
        EXPECT_EQ(done.files_unconfirmed, row.transfer_sent ? 3 : 0);
        EXPECT_EQ(done.files_failed, 0);
    }
}

TEST_F(SyncRunStops, AStopDuringTheSecondOfThreeBatchesKeepsThatBatchAndSendsNoThird) {
    add_files(kSource, 6);
    // Batch 2 takes a moment on the drive; the stop comes while it is on the wire.
    drive.script({.path = "/share/transfer", .skip = 1, .delay = 300ms, .cookies_only = true});
    auto id = make_task(true);
    sql("UPDATE baidu_sync_tasks SET transfer_batch_size = 2 WHERE id = '" + id + "'");

    auto [outcome, took] = run_and_stop(id, [&] { return drive.requests_to("/share/transfer").size() >= 2; });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "任务已取消");
    // The batch on the wire keeps its answer (300 ms, inside the write's grace),
    // so this run ends later than one stopped in a read; the bound only tells an
    // honoured stop from a run that goes on.
    EXPECT_LT(took, 2s);
    EXPECT_EQ(drive.requests_to("/share/transfer").size(), 2u);
    EXPECT_TRUE(drive.requests_to("/api/filemanager").empty());
    auto done = last_run(id);
    EXPECT_EQ(done.status, "cancelled");
    EXPECT_EQ(done.error_message, "任务已取消");
    EXPECT_EQ(done.files_new, 4);
    EXPECT_EQ(done.files_failed, 0);
    auto records = records_of(done.id);
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records) EXPECT_EQ(record.status, "success") << record.filename;
    EXPECT_EQ(task(id).total_runs, 1);
    auto lines = log_lines(id);
    EXPECT_TRUE(has_line(lines, "任务完成：新增 4 个，跳过 0 个，失败 0 个，删除 0 个")) << ::testing::PrintToString(lines);
    EXPECT_EQ(count_lines(lines, "warning 任务已取消"), 1u);
}

}  // namespace
}  // namespace vextral::testing
