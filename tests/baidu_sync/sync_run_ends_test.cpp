// How a sync run ends, one row per end, on the fake drive: what its run
// answers, its row's status and error, its task's last status, the run log's
// last line, and that an expiry is told exactly once. The ends: a stop, a
// stop while a drive task of the run still saves, an expired session at a
// listing, a transfer refused for good, a full drive at a transfer, and a
// source listing that cannot be finished.

#include <gtest/gtest.h>

#include "baidu_sync/sync_run_fixture.h"

namespace vextral::testing {
namespace {

using namespace std::chrono_literals;

class SyncRunEnds : public SyncRunFixture {};

TEST_F(SyncRunEnds, EachEndKeepsItsKindUpToTheFrame) {
    enum class Stop { None, First, DuringDriveTask };
    struct Row {
        std::string end;
        std::function<void(SyncRunEnds&)> arrange;
        std::string answer;     // what the run answers; "" when it completes
        std::string status;     // the row's and the task's last status
        std::string error;      // the row's error_message; "" when none
        std::string last_line;  // "level message" of the run log, the phase times left out
        int expiries = 0;       // "baidu-session-expired" events
        Stop stop = Stop::None;
    };
    const std::string repeated_page =
        R"({"errno":0,"share_id":1,"uk":99,"title":"x","has_more":1,"list":[)"
        R"({"fs_id":"9001","server_filename":"zz1","isdir":"0","path":"/分享/剧集/zz1","size":"1","md5":"z1"},)"
        R"({"fs_id":"9002","server_filename":"zz2","isdir":"0","path":"/分享/剧集/zz2","size":"1","md5":"z2"}]})";
    auto nothing = [](SyncRunEnds&) {};
    const std::vector<Row> rows = {
        {"stop", nothing, "任务已取消", "cancelled", "任务已取消", "warning 任务已取消", 0, Stop::First},
        {"stop while a drive task saves",
         [](SyncRunEnds& t) {
             t.drive.set_transfer_task_threshold(1);
             t.drive.set_task_running_queries(1'000'000);
         },
         "已停止等待，任务仍在网盘中进行", "cancelled", "已停止等待，任务仍在网盘中进行",
         "info 任务完成：新增 0 个，跳过 0 个，失败 0 个，删除 0 个，未确认 2 个，耗时 0 秒", 0, Stop::DuringDriveTask},
        {"expired session at the target listing",
         [](SyncRunEnds& t) { t.drive.script({.path = "/api/list", .times = -1, .errno_value = -6}); },
         "SESSION_EXPIRED: 账户会话已过期，请重新登录", "failed", "SESSION_EXPIRED: 账户会话已过期，请重新登录",
         "error 任务失败: SESSION_EXPIRED: 账户会话已过期，请重新登录", 1},
        // A sync run books a failed transfer on its files and goes on: the run completes, failed.
        {"transfer refused for good",
         [](SyncRunEnds& t) { t.drive.script({.path = "/share/transfer", .times = -1, .errno_value = 2}); }, "", "failed", "",
         "error 任务完成：新增 0 个，跳过 0 个，失败 2 个，删除 0 个，耗时 0 秒", 0},
        {"full drive at the transfer",
         [](SyncRunEnds& t) { t.drive.script({.path = "/share/transfer", .times = -1, .errno_value = -10}); }, "", "failed", "",
         "error 任务完成：新增 0 个，跳过 0 个，失败 2 个，删除 0 个，耗时 0 秒", 0},
        {"source listing that cannot be finished",
         [&](SyncRunEnds& t) { t.drive.script({.path = "/share/list", .times = -1, .skip = 1, .body = repeated_page}); }, "",
         "failed", "", "error 任务完成：新增 0 个，跳过 0 个，失败 2 个，删除 0 个，耗时 0 秒", 0},
    };
    add_files(kSource, 2);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.end);
        drive.clear_scripts();
        drive.clear_requests();
        drive.set_task_running_queries(0);
        drive.set_transfer_task_threshold(1'000'000);
        clock->set_auto_advance(true);
        // Each row starts with full buckets, whatever the row before it took.
        limiter = std::make_shared<pacing::ApiRateLimiter>(pacing::BatchConfig::defaults().api_rate_limit, clock);
        auto id = make_task(true);
        row.arrange(*this);
        auto told = hub->subscribe();
        std::expected<baidu_sync::SyncRunOutcome, std::string> outcome;
        if (row.stop == Stop::DuringDriveTask) {
            clock->set_auto_advance(false);  // the drive task's poll waits until the stop
            outcome = run_and_stop(id, [&] { return clock->sleepers() > 0 && !drive.requests_to("/share/transfer").empty(); }).first;
        } else {
            runtime::CancellationToken token;
            if (row.stop == Stop::First) token.cancel();
            outcome = run(id, token);
        }
        int expiries = 0;
        while (auto event = told->try_next()) expiries += event->name == "baidu-session-expired";
        auto done = last_run(id);
        // The closing line: the last before the phase times a run that went through its body adds.
        auto lines = log_lines(id);
        while (!lines.empty() && lines.back().starts_with("info [PERF]")) lines.pop_back();
        EXPECT_EQ(outcome ? std::string() : outcome.error(), row.answer);
        EXPECT_EQ(done.status, row.status);
        EXPECT_EQ(task(id).last_execution_status, row.status);
        EXPECT_EQ(done.error_message.value_or(""), row.error);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), row.last_line);
        EXPECT_EQ(expiries, row.expiries) << "an expiry is told exactly once, and only an expiry";
    }
}

// What the scheduler is answered: a run that did not complete keeps its end's
// kind, a completed one its status as its row has it; the words come from these.
TEST_F(SyncRunEnds, TheAnswerIsTheEndsKindOrTheRunsStatus) {
    using Kind = run_frame::RunFailure::Kind;
    using Status = baidu_sync::SyncRunStatus;
    struct Row {
        std::string end;
        std::function<void(SyncRunEnds&)> arrange;
        bool stop_first = false;
        std::optional<Kind> kind;  // of a run that did not complete
        Status status = Status::Success;  // of one that did
    };
    auto nothing = [](SyncRunEnds&) {};
    const std::vector<Row> rows = {
        {"stop", nothing, true, Kind::Stopped},
        {"expired session",
         [](SyncRunEnds& t) { t.drive.script({.path = "/api/list", .times = -1, .errno_value = -6}); }, false,
         Kind::SessionExpired},
        {"transfer refused for good",
         [](SyncRunEnds& t) { t.drive.script({.path = "/share/transfer", .times = -1, .errno_value = 2}); }, false,
         std::nullopt, Status::Failed},
        {"every file saved", nothing, false, std::nullopt, Status::Success},
    };
    add_files(kSource, 2);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.end);
        drive.clear_scripts();
        auto id = make_task(true);
        row.arrange(*this);
        runtime::CancellationToken token;
        if (row.stop_first) token.cancel();
        auto answer = run_answer(id, token);
        if (row.kind) {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().kind, *row.kind);
        } else {
            ASSERT_TRUE(answer) << answer.error().text();
            EXPECT_EQ(answer->status, row.status);
            EXPECT_EQ(sync_status_word(answer->status), last_run(id).status);
        }
    }
}

}  // namespace
}  // namespace vextral::testing
