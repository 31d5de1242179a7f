// One share transfer with its completion wait, as one table: the drive's
// answers in, the requests sent, the lines written, the limiter's reports and
// the outcome out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "batch/share_transfer/share_transfer_fixture.h"

using namespace vextral;
using vextral::testing::ShareTransferTest;
using Lines = std::vector<std::string>;

namespace {

// A row holds both sides of one case: the drive answers to script before the call, and what must
// be seen after it. The request counts are compared exactly, while the outcome and the lines are
// compared as prefixes, so a row may leave out text that varies.
struct Row {
    const char* name;
    std::vector<fakes::ScriptedAnswer> scripts;
    std::size_t transfers;
    std::size_t queries;
    std::string outcome;  // "answer errno=N" or the error text
    Lines lines;
    // Compared with the limiter's consecutive_failures, which is not the number of failed
    // requests: four answers of -62 must leave 5, while four answers of errno 12 must leave 1.
    std::uint32_t rate_limit_reports = 0;
    std::chrono::seconds virtual_time{0};  // asserted when not 0
};

// Times is the number of requests the script answers. The row of a task that never ends passes -1
// to the query helper, and that one script then serves all 120 queries.
fakes::ScriptedAnswer transfer(std::string body, int times = 1) {
    return {.path = "/share/transfer", .times = times, .body = std::move(body)};
}
fakes::ScriptedAnswer query(std::string body, int times = 1) {
    return {.path = "/share/taskquery", .times = times, .body = std::move(body)};
}
// Takes the path because both steps can lose an answer: a cut transfer is checked against the
// folder and sent again, while a cut task query is just asked again.
fakes::ScriptedAnswer cut(std::string path, int times) { return {.path = std::move(path), .times = times, .cut_body = true}; }

// Errno 0 together with a task id is what starts the polling here. The row with errno 130 and task
// id 77 expects no query at all, so the id alone does not start it.
const std::string kStarted = R"({"errno":0,"task_id":42,"show_msg":""})";
const std::string kRunning = R"({"errno":0,"status":"running"})";

class TransferAndWait : public ShareTransferTest, public ::testing::WithParamInterface<Row> {};

// The scripts go in before the call and are used up in their order for a path: in a_query_blip the
// first query is cut and the second reads success, which makes 2 queries. Once they run out, or
// when a row has none, the fake drive answers by itself, as done_at_once shows.
TEST_P(TransferAndWait, FollowsTheDrivesAnswers) {
    const auto& row = GetParam();
    auto fs_id = drive_.add_file(vextral::testing::kSharer, "/pub/a.txt");
    auto link = share("1abc", {"/pub/a.txt"});
    for (const auto& script : row.scripts) drive_.script(script);
    auto r = run();
    // Read after the run is set up and right before the call, so the difference measured below
    // covers the pauses of this transfer and its wait.
    auto started = clock_->now();
    // No folder names from before the transfer are passed here. That is why
    // answer_lost_after_the_save has to end unconfirmed although the file is in the folder; the
    // last test of the table's suite passes them.
    auto answer = batch::transfer_and_wait(r, account(1), "", {fs_id}, "/", link.surl, share_id_, vextral::testing::kSharer,
                                               {"a.txt"});

    // Folds both results into one string, so that a row can name either an accepted errno or an
    // error text. An errno other than 0 can be an accepted answer too, as with 130 and 12.
    std::string outcome = answer ? "answer errno=" + std::to_string(answer->errno_code) : answer.error().message;
    EXPECT_THAT(outcome, ::testing::StartsWith(row.outcome));
    EXPECT_EQ(drive_.requests_to("/share/transfer").size(), row.transfers);
    EXPECT_EQ(drive_.requests_to("/share/taskquery").size(), row.queries);
    auto written = lines();
    // This must stop the test on a mismatch, since the loop below indexes the row's lines by the
    // position of the written ones and would read past their end.
    ASSERT_EQ(written.size(), row.lines.size());
    for (std::size_t i = 0; i < written.size(); ++i) EXPECT_THAT(written[i], ::testing::StartsWith(row.lines[i]));
    // The bucket belongs to account 1 and the transfer operation. It has to exist even in rows
    // that expect 0 failures, so a call that bypassed the limiter fails here.
    auto bucket = limiter_->bucket_state({"baidu:1", "share_transfer"});
    ASSERT_TRUE(bucket);
    EXPECT_EQ(bucket->consecutive_failures, row.rate_limit_reports);
    // Zero means the row makes no claim about time, not that no time passed: the rate limited row
    // announces three pauses of 30s and leaves the field unset.
    if (row.virtual_time.count() != 0) {
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(clock_->now() - started), row.virtual_time);
    }
}

// The times asserted are sums of pauses: three of 5s give 15, the checks after 5, 10, 15 and 20s
// give 50, and 120 queries within 240s come to 2s per query. The names become part of the test
// names, so they must be unique and use just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, TransferAndWait,
    ::testing::Values(
        Row{"done_at_once", {}, 1, 0, "answer errno=0", {}},
        Row{"errno_130_with_a_task", {transfer(R"({"errno":130,"task_id":77,"show_msg":"x"})")}, 1, 0,
            "answer errno=130", {}},
        Row{"errno_12_with_the_limit_text", {transfer(R"({"errno":12,"show_msg":"转存文件数超限，最多500个"})")}, 1, 0,
            "answer errno=12", {}},
        Row{"errno_12_otherwise",
            {transfer(R"({"errno":12,"show_msg":"其他"})", 4)},
            4, 0, "转存: 文件保存失败，稍后重试 (重试3次后放弃)",
            {"warning 转存: 文件保存失败，稍后重试，5s 后重试 (1/3)", "warning 转存: 文件保存失败，稍后重试，5s 后重试 (2/3)",
             "warning 转存: 文件保存失败，稍后重试，5s 后重试 (3/3)", "error 转存: 文件保存失败，稍后重试，已重试 3 次，放弃"},
            1, std::chrono::seconds(15)},
        Row{"rate_limited_four_times",
            {transfer(R"({"errno":-62})", 4)},
            4, 0, "转存: 频率限制 (重试3次后放弃)",
            {"warning 转存: 频率限制，30s 后重试 (1/3)", "warning 转存: 频率限制，30s 后重试 (2/3)",
             "warning 转存: 频率限制，30s 后重试 (3/3)", "error 转存: 频率限制，已重试 3 次，放弃"},
            5},
        Row{"session_expired", {transfer(R"({"errno":-6})")}, 1, 0, "SESSION_EXPIRED: 账户会话已过期，请重新登录",
            {"error 转存: 账户会话已过期，请重新登录"}},
        Row{"other_errno", {transfer(R"({"errno":-7})")}, 1, 0, "转存: ", {}},
        // Each lost answer is checked before anything goes out again, the last one too.
        Row{"four_network_failures", {cut("/share/transfer", 4)}, 4, 0, "",
            {"warning 转存: 网络错误 - ", "warning 转存: 核对后未完成的部分重新提交 (1/3)", "warning 转存: 网络错误 - ",
             "warning 转存: 核对后未完成的部分重新提交 (2/3)", "warning 转存: 网络错误 - ",
             "warning 转存: 核对后未完成的部分重新提交 (3/3)", "warning 转存: 网络错误 - "},
            0, std::chrono::seconds(50)},
        // The save went through: the file is in the folder, so the transfer is
        // not sent again; with no reading of the folder from before, nobody can
        // tell the file from one the user kept there.
        Row{"answer_lost_after_the_save",
            {{.path = "/share/transfer", .times = 1, .lose_answer = true}},
            1, 0, "转存: 提交后未收到应答，无法确认网盘是否已完成",
            {"warning 转存: 网络错误 - "}},
        Row{"unreadable_answer", {transfer("<html>忙</html>")}, 1, 0, "解析转存响应失败: ", {}},
        Row{"task_done_at_the_first_query", {transfer(kStarted), query(R"({"errno":0,"status":"success"})")}, 1, 1,
            "answer errno=0", {"info 等待转存完成: task_id=42"}},
        Row{"task_failed", {transfer(kStarted), query(R"({"errno":0,"status":"failed","task_errno":-9})")}, 1, 1,
            "转存任务失败: task_id=42", {"info 等待转存完成: task_id=42"}},
        Row{"task_never_ends", {transfer(kStarted), query(kRunning, -1)}, 1, 120, "轮询超时: taskid=42 (120 次)",
            {"info 等待转存完成: task_id=42"}, 0, std::chrono::seconds(240)},
        Row{"a_query_blip", {transfer(kStarted), cut("/share/taskquery", 1), query(R"({"errno":0,"status":"success"})")},
            1, 2, "answer errno=0", {"info 等待转存完成: task_id=42"}},
        Row{"a_query_answer_that_cannot_be_read", {transfer(kStarted), query("<html>")}, 1, 1,
            "查询任务状态失败: 解析任务状态响应失败", {"info 等待转存完成: task_id=42"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The table compares line prefixes: the transport text follows these.
TEST_F(ShareTransferTest, NetworkRetryLinesNameTheirPauses) {
    auto fs_id = drive_.add_file(vextral::testing::kSharer, "/pub/a.txt");
    auto link = share("1abc", {"/pub/a.txt"});
    drive_.script(cut("/share/transfer", 4));
    auto r = run();
    ASSERT_FALSE(batch::transfer_and_wait(r, account(1), "", {fs_id}, "/", link.surl, share_id_, vextral::testing::kSharer,
                                               {"a.txt"}));
    auto written = lines();
    // Four lost answers and the three resubmissions between them make 7 lines. The losses sit at
    // the even indexes 0, 2, 4 and 6, and the count must hold before they are read.
    ASSERT_EQ(written.size(), 7u);
    EXPECT_THAT(written[0], ::testing::EndsWith("，提交后未收到应答，5s 后核对网盘是否已完成"));
    EXPECT_THAT(written[2], ::testing::EndsWith("，提交后未收到应答，10s 后核对网盘是否已完成"));
    EXPECT_THAT(written[4], ::testing::EndsWith("，提交后未收到应答，15s 后核对网盘是否已完成"));
    EXPECT_THAT(written[6], ::testing::EndsWith("，提交后未收到应答，20s 后核对网盘是否已完成"));
    for (const auto& line : written) EXPECT_EQ(line.find("重试"), line.npos) << "no retry is promised: " << line;
}

// With the folder's names from before the transfer, a lost answer is settled:
// the entries there now, and not before, are what the drive saved.
TEST_F(ShareTransferTest, ALostAnswerIsSettledByTheNamesTheFolderHeldBefore) {
    // The names are handed in by hand; nothing puts other.txt on the drive. What decides is
    // whether a.txt, found after the loss, was already among them: if not, the transfer saved it;
    // if so, its origin stays open.
    struct Case {
        const char* name;
        drive_run::FolderNames before;
        std::string outcome;
    } cases[] = {
        {"arrived", {"other.txt"}, "answer errno=0"},
        {"held_before", {"a.txt"}, "转存: 提交后未收到应答，无法确认网盘是否已完成"},
    };
    auto fs_id = drive_.add_file(vextral::testing::kSharer, "/pub/a.txt");
    auto link = share("1abc", {"/pub/a.txt"});
    // Each case saves into a different account, so the a.txt left by the first case cannot be in
    // the folder when the second one starts.
    std::int64_t uk = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive_.clear_requests();
        // The drive performs the save and then drops the connection, so in both cases the file is
        // there and just the knowledge of it differs.
        drive_.script({.path = "/share/transfer", .times = 1, .drop_after_acting = true});
        auto r = run();
        auto answer = batch::transfer_and_wait(r, account(uk), "", {fs_id}, "/", link.surl, share_id_,
                                               vextral::testing::kSharer, {"a.txt"}, &c.before);
        ++uk;
        std::string outcome = answer ? "answer errno=" + std::to_string(answer->errno_code) : answer.error().message;
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(drive_.requests_to("/share/transfer").size(), 1u) << "never sent again";
        if (answer) {
            EXPECT_THAT(lines(), ::testing::Contains("info 核对转存结果: 1 项已在 / 中"));
        }
    }
}

}  // namespace
