// The share-link transfer run over links and accounts: counters and progress,
// the share read through the first account only, expired sessions, a run
// without accounts and a stop during a poll.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "batch/share_transfer/share_transfer_fixture.h"

using namespace vextral;
using vextral::testing::kSharer;
using vextral::testing::param;
using vextral::testing::ShareTransferTest;
using ::testing::Contains;
using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

namespace {

// Runs the whole transfer under the task id t1, which is also part of the event names and the key
// of the stored log, so the helpers below and the history find what this run produced.
class TransferRunTest : public ShareTransferTest {
protected:
    batch::RunResult<void> execute(const std::vector<vextral::testing::BaiduShareLink>& links,
                                        const std::vector<vextral::testing::BaiduTransferTargetAccount>& accounts) {
        return transfer_->execute(window_, "t1", links, accounts, token_);
    }

    // Events are numbered from 0, and 0 is the report of the totals before any share is read. The
    // first result is therefore at 1.
    nlohmann::json progress(std::size_t n) { return nlohmann::json::parse(events_named("task-progress-t1").at(n).payload_json); }
};

// Work is counted in pairs of link and account: 2 links and 3 accounts make 6. A link that cannot
// be read fails for all its accounts, yet the run goes on to the next link.
TEST_F(TransferRunTest, TwoLinksIntoThreeAccountsWithAnUnverifiableFirstLink) {
    drive_.add_file(kSharer, "/pub/one.txt");
    drive_.add_file(kSharer, "/pub/two/a.txt");
    auto bad = share("1bad", {"/pub/one.txt"}, "ab12");
    // The share was made with another code, so the verification of this link is refused and no
    // account gets anything from it.
    bad.pwd = "zz99";
    auto good = share("1good", {"/pub/two"}, "cd34", "第二个");
    auto ended = execute({bad, good}, {account(1), account(2), account(3)});
    ASSERT_FALSE(ended) << "a run with failed pairs ends failed";
    EXPECT_EQ(ended.error().text(), "有失败项: 成功 3，失败 3，跳过 0");

    // The totals before the first share is read, then one report per link and account.
    EXPECT_EQ(progress(0)["processed"], 0);
    EXPECT_EQ(progress(0)["total"], 6);
    // The unreadable link books its three pairs in a single report, so processed goes from 0 to 3
    // at once.
    auto first = progress(1);
    EXPECT_EQ(first["processed"], 3);
    EXPECT_EQ(first["total"], 6);
    EXPECT_EQ(first["errors"], 3);
    EXPECT_EQ(progress(4)["success"], 3);
    // One report of totals, one for the three pairs of the bad link and three for the accounts of
    // the good one make 5.
    EXPECT_EQ(events_named("task-progress-t1").size(), 5u);
    for (int uk = 1; uk <= 3; ++uk) EXPECT_TRUE(drive_.entry(uk, "/two/a.txt")) << uk;
    auto written = lines();
    EXPECT_EQ(written.front(), "info 开始批量转存，链接数: 2, 目标账户数: 3, 总任务数: 6");
    EXPECT_THAT(written, Contains("error 获取分享 sekey 失败: surl=1bad, error=提取码错误"));
    EXPECT_THAT(written, Contains("info 分享 '第二个' 包含 1 个文件/目录"));
    EXPECT_EQ(written.back(), "error 批量转存结束，有失败项: 成功 3，失败 3，跳过 0");
    auto stored = history_->get_logs("batch", "t1", -1).value();
    // The stored lines that carry the good link's short name as their path are counted; there must
    // be three, as many as accounts served.
    auto with_path = std::count_if(stored.begin(), stored.end(), [](const auto& l) { return l.file_path == "1good"; });
    EXPECT_EQ(with_path, 3);
    for (const auto& line : stored) EXPECT_THAT(line.message, ::testing::Not(HasSubstr("cd34"))) << "no pasted code";
}

TEST_F(TransferRunTest, EveryShareIsReadThroughTheFirstAccountOnly) {
    drive_.add_file(kSharer, "/pub/x.txt");
    auto link = share("1x", {"/pub/x.txt"}, "ab12");
    // Account 2 is listed before account 1, so the test tells the first in the list from the one
    // with the lowest number.
    ASSERT_TRUE(execute({link}, {account(2), account(1)}));
    for (const auto* path : {"/share/verify", "/share/list"}) {
        for (const auto& request : drive_.requests_to(path)) EXPECT_THAT(request.header("Cookie"), HasSubstr("BDUSS=bduss-b;"));
    }
    auto transfers = drive_.requests_to("/share/transfer");
    // Must stop the test on a mismatch, since the second transfer is read by index just below.
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_THAT(transfers[1].header("Cookie"), HasSubstr("BDUSS=bduss-a;"));
    EXPECT_EQ(lines().back(), "success 批量转存完成: 全部成功, 共 2");
}

TEST_F(TransferRunTest, AShareAnswerWithoutItsFileListFailsThatLinkInPlainWords) {
    drive_.add_file(kSharer, "/pub/x.txt");
    auto link = share("1x", {"/pub/x.txt"});
    // Errno 0 is not enough for a share to count as read: without the list field it is a failure,
    // not an empty share, which would be booked as skipped.
    drive_.script({.path = "/share/list", .body = R"({"errno":0,"title":"t","share_id":1,"uk":456})"});
    ASSERT_FALSE(execute({link}, {account(1)}));
    EXPECT_THAT(lines(), Contains("error 获取分享文件列表失败: surl=1x, error=获取分享文件列表失败: "
                                  "网盘返回了无法识别的应答（缺少文件列表）"));
    EXPECT_TRUE(drive_.requests_to("/share/transfer").empty());
}

TEST_F(TransferRunTest, EmptySharesAreSkippedAndTheRunStillSucceeds) {
    drive_.add_file(kSharer, "/pub/x.txt");
    auto link = share("1x", {"/pub/x.txt"});
    // The list has an entry, but its id is not a number, so nothing in it can be transferred and
    // the share is treated like an empty one.
    drive_.script({.path = "/share/list", .body = R"({"errno":0,"title":"空的","list":[{"fs_id":"abc","server_filename":"a","isdir":0,"path":"/a"}],"share_id":1,"uk":456})"});
    ASSERT_TRUE(execute({link}, {account(1), account(2)}));
    // Both accounts are skipped in one report. Skipped pairs are no failures: the run ends well,
    // and they are still part of the total of 2.
    EXPECT_EQ(progress(1)["skipped"], 2);
    EXPECT_THAT(lines(), Contains("warning 分享 '空的' 没有文件"));
    EXPECT_EQ(lines().back(), "success 批量转存完成: 全部成功, 共 2");
    EXPECT_TRUE(drive_.requests_to("/share/transfer").empty());
}

// All shares are read through the first account, so once its session is gone no further link could
// be read. The run ends here, unlike with a wrong code, which costs just its own link.
TEST_F(TransferRunTest, AnExpiredReadingAccountEndsTheRunAtOnce) {
    drive_.add_file(kSharer, "/pub/x.txt");
    auto first = share("1x", {"/pub/x.txt"});
    auto second = share("1y", {"/pub/x.txt"});
    drive_.script({.path = "/share/list", .body = R"({"errno":-6})"});
    auto ended = execute({first, second}, {account(1), account(2)});
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().text(), "账户会话已过期，请重新登录");
    // The expiry is sent to the interface once, although two links and two accounts were still
    // open.
    EXPECT_EQ(events_named("baidu-session-expired").size(), 1u);
    EXPECT_EQ(drive_.requests_to("/share/verify").size(), 1u) << "the second link is not tried";
    EXPECT_THAT(lines().back(), HasSubstr("获取分享文件列表失败: surl=1x, error=SESSION_EXPIRED"));
}

// Account 1 reads the shares and stays valid, so the run goes through both links. The 2 successes
// are its pairs; the 2 failures are bob's, the first refused by the drive and the second booked
// without a request.
TEST_F(TransferRunTest, AnExpiredTargetAccountFailsOnlyItsPairsAndIsToldOnce) {
    drive_.add_file(kSharer, "/pub/x.txt");
    auto first = share("1x", {"/pub/x.txt"});
    auto second = share("1y", {"/pub/x.txt"});
    auto stale = account(2);
    stale.bdstoken = "old";  // the fake answers -6 to a write with a wrong bdstoken
    auto ended = execute({first, second}, {account(1), stale});
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().text(), "有失败项: 成功 2，失败 2，跳过 0");
    EXPECT_EQ(lines().back(), "error 批量转存结束，有失败项: 成功 2，失败 2，跳过 0");
    EXPECT_EQ(events_named("baidu-session-expired").size(), 1u);
    EXPECT_TRUE(drive_.entry(1, "/x.txt"));
    auto transfers = drive_.requests_to("/share/transfer");
    // Requests are told apart by the cookie they carry, since both accounts call the same path.
    auto to_stale = std::count_if(transfers.begin(), transfers.end(),
                                  [](const auto& r) { return r.header("Cookie").find("BDUSS=bduss-b;") != std::string::npos; });
    EXPECT_EQ(to_stale, 1) << "an account found expired is asked no more";
    EXPECT_THAT(lines(), Contains("error 账户 'bob' 会话已过期，未转存"));
}

// The reading account's cookies die at its first write: the interface hears
// of it then, before the next account is served; that account still gets the
// share in hand, and the run ends as the reader's expiry before the next link.
TEST_F(TransferRunTest, AReaderExpiredAtItsWriteIsToldWhenMetAndOnce) {
    drive_.add_file(kSharer, "/pub/x.txt");
    auto first = share("1x", {"/pub/x.txt"});
    auto second = share("1y", {"/pub/x.txt"});
    auto stale = account(1);
    stale.bdstoken = "old";  // reads still go through; the write answers -6
    // The stale account comes first and so is both reader and target. Its failed write must not
    // keep account 2 from the share already read, but it does rule out reading the second link.
    auto ended = execute({first, second}, {stale, account(2)});
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().text(), "账户会话已过期，请重新登录");
    EXPECT_EQ(lines().back(), "error 账户会话已过期，请重新登录");
    EXPECT_TRUE(drive_.entry(2, "/x.txt")) << "the second account is served the share already read";
    EXPECT_EQ(drive_.requests_to("/share/verify").size(), 1u) << "the second link is not read";

    // Expiry events and log lines are different events, so they are put into one list in sending
    // order; their positions can then be compared.
    std::vector<std::string> order;  // the expiry event among the lines, as sent
    for (const auto& event : all_events()) {
        if (event.name == "baidu-session-expired") order.push_back("expired");
        if (event.name == "batch-log-t1") order.push_back(nlohmann::json::parse(event.payload_json)["message"]);
    }
    EXPECT_EQ(std::count(order.begin(), order.end(), "expired"), 1);
    auto told = std::find(order.begin(), order.end(), "expired");
    auto served = std::find(order.begin(), order.end(), "转存到账户 'bob' 路径: /");
    // Without this check a line that was never written would leave the iterator at the end, and
    // the comparison below would hold for the wrong reason.
    ASSERT_NE(served, order.end());
    EXPECT_LT(told, served) << "told when met, not at the run's end";
}

// A transfer whose answer is lost while the save folder can no longer be
// read to settle it is counted unconfirmed, not failed, whether it was the
// whole share or one batch of a split.
TEST_F(TransferRunTest, ALostTransferNoCheckSettlesIsCountedUnconfirmed) {
    // The split needs two answered requests before the loss: the whole list, refused by the limit
    // of 1, and the batch with a.txt. The third request, with b.txt, is the one whose answer is
    // lost.
    struct Case {
        const char* name;
        int limit;            // the drive's file limit; 0: none
        int answered_before;  // transfer requests answered before the lost one
        const char* error;
        const char* last_line;
    };
    const Case cases[] = {
        {"the whole share", 0, 0, "有未确认项: 成功 0，失败 0，跳过 0，未确认 1",
         "warning 批量转存结束，有未确认项: 成功 0，失败 0，跳过 0，未确认 1"},
        {"one batch of a split", 1, 2, "有未确认项: 成功 0，失败 0，跳过 0，未确认 1",
         "warning 批量转存结束，有未确认项: 成功 0，失败 0，跳过 0，未确认 1"},
    };
    drive_.add_file(kSharer, "/pub/a.txt");
    drive_.add_file(kSharer, "/pub/b.txt");
    auto link = share("1u", {"/pub/a.txt", "/pub/b.txt"});
    int uk = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder script of the case before has no end and would otherwise also fail this
        // case's first read.
        drive_.clear_scripts();
        if (c.limit) drive_.set_transfer_limit({c.limit});
        drive_.script({.path = "/share/transfer", .skip = c.answered_before, .lose_answer = true});
        // The first read of the save folder goes through; the checks after the lost answer fail.
        drive_.script({.path = "/api/list", .times = -1, .skip = 1, .errno_value = -9});
        auto ended = execute({link}, {account(++uk)});
        ASSERT_FALSE(ended);
        // The pair is booked once as unconfirmed, also in the split, where the batch with a.txt
        // was confirmed before.
        EXPECT_EQ(ended.error().text(), c.error);
        EXPECT_EQ(lines().back(), c.last_line);
        if (c.limit) EXPECT_THAT(lines(), Contains("success 文件批次转存成功: a.txt"));
    }
}

// The two empty inputs end differently: links without an account are an error, accounts without a
// link a success with a total of 0. Neither sends a progress report.
TEST_F(TransferRunTest, LinksWithoutAnAccountFail) {
    drive_.add_file(kSharer, "/pub/x.txt");
    EXPECT_EQ(execute({share("1x", {"/pub/x.txt"})}, {}).error().text(), "没有目标账户");
    EXPECT_EQ(lines().back(), "error 没有目标账户") << "the run closes its log with why it ended";
    // The accounts are checked before any share is read, so the drive is not asked at all.
    EXPECT_TRUE(drive_.requests().empty());
    EXPECT_TRUE(execute({}, {account(1)})) << "no link and an account: nothing to do";
    EXPECT_EQ(lines().back(), "success 批量转存完成: 全部成功, 共 0");
    EXPECT_TRUE(events_named("task-progress-t1").empty());
}

class TransferStopTest : public ShareTransferTest {
protected:
    // Passes false where the other fixtures here use the default, because this test needs the run
    // held in a pause until the stop arrives.
    TransferStopTest() : ShareTransferTest(false) {}
};

TEST_F(TransferStopTest, AStopDuringAPollEndsTheRunWithinASecond) {
    drive_.add_file(kSharer, "/pub/x.txt");
    auto link = share("1x", {"/pub/x.txt"});
    // With a threshold of 1 even this single file becomes a task to be polled, and 1000 running
    // answers keep that task from ending before the stop.
    drive_.set_transfer_task_threshold(1);
    drive_.set_task_running_queries(1000);
    // The run needs its own thread, since it blocks in the poll pause while this one cancels. The
    // lambda captures by reference, so the locals must outlive it; the future is declared after
    // them and waits for the thread when destroyed.
    auto run = std::async(std::launch::async, [&] { return transfer_->execute(window_, "t1", {link}, {account(1), account(2)}, token_); });
    // Once the run sleeps, no request is under way, so the count taken next is stable. Taken
    // earlier, it could miss requests still to be sent and fail the comparison at the end.
    clock_->wait_for_sleepers(1);  // the first poll pause
    auto sent = drive_.requests().size();
    // Real time is measured here and not the test clock, as the point is how fast a sleeping run
    // wakes up.
    auto stopped_at = std::chrono::steady_clock::now();
    token_.cancel();
    // Stops the test if the run is not done, since get would otherwise block until it is.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, std::chrono::seconds(1));
    EXPECT_EQ(run.get().error().text(), "已停止等待，任务仍在网盘中进行") << "the drive goes on with its task";
    // Covers both the poll after the interrupted pause and the transfer for the second account,
    // neither of which may follow.
    EXPECT_EQ(drive_.requests().size(), sent) << "no request after the stop";
    EXPECT_EQ(lines().back(), "warning 已停止等待，任务仍在网盘中进行");
    auto reports = events_named("task-progress-t1");
    ASSERT_EQ(reports.size(), 1u) << "the totals only: the interrupted pair is not booked";
    EXPECT_EQ(nlohmann::json::parse(reports[0].payload_json)["processed"], 0);
}

}  // namespace
