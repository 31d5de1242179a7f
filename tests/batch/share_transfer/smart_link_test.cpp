// Smart links on the fake drive: skipping what the save folder holds (past its
// first page), sharing the saved entries again, the split fallback, the outer
// hold and its repeats, several runs on one account, the result records and a stop.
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

class SmartLinkTest : public ShareTransferTest {
protected:
    // Passing false leaves the virtual clock standing, so a run that waits on it stays in its
    // wait; SmartLinkStopTest needs that.
    explicit SmartLinkTest(bool auto_advance = true) : ShareTransferTest(auto_advance) {}

    batch::SmartLinkConfig config(std::vector<vextral::testing::BaiduShareLink> links,
                                  std::vector<vextral::testing::BaiduTransferTargetAccount> accounts,
                                  std::string text = "", std::string pwd = "") {
        // The 7 is the share period. The first test looks for it again in the form body sent to
        // /share/pset.
        return {std::move(text), std::move(links), std::move(accounts), std::move(pwd), 7};
    }

    // A second run within one test passes another task id, because lines() reads the log of "t1"
    // alone and the tests look up events by names ending in the id.
    batch::RunResult<batch::SmartLinkResult> execute(const batch::SmartLinkConfig& c,
                                                               const std::string& task_id = "t1") {
        return smart_->execute(window_, task_id, c, token_);
    }

    // The decoded fid_list of every share creation.
    std::vector<std::string> shared_ids() const {
        std::vector<std::string> lists;
        // One string per request, holding the id list as sent, such as "[12,11]". The size of the
        // result is therefore the number of share creations, and an exact comparison also checks
        // the order of the ids.
        for (const auto& request : drive_.requests_to("/share/pset")) lists.push_back(param(request.body, "fid_list"));
        return lists;
    }
};

// Follows one link through the whole run: its file and folder are saved to alice, shared again
// under the code zx90, and the pasted text gets the new link. The text carries its code in a
// label, so zx90 replaces ab12 there and nothing is glued to the link.
TEST_F(SmartLinkTest, SavesSharesAgainAndRewritesTheText) {
    drive_.add_file(kSharer, "/pub/a.txt");
    drive_.add_file(kSharer, "/pub/B/b.txt");
    auto link = share("1abc", {"/pub/a.txt", "/pub/B"}, "ab12");
    auto text = "资源 https://pan.baidu.com/s/1abc 提取码：ab12 速存";
    auto result = execute(config({link}, {account(1)}, text, "zx90"));
    ASSERT_TRUE(result) << result.error().text();
    const auto& mapping = result->account_results.at(0).link_mappings.at(0);
    EXPECT_EQ(mapping.status, "success");
    EXPECT_EQ(mapping.new_pwd, "zx90");
    EXPECT_EQ(mapping.original_pwd, "ab12");
    EXPECT_THAT(mapping.new_link, HasSubstr("/s/1fake"));
    EXPECT_EQ(result->account_results[0].output_text, fmt::format("资源 {} 提取码：zx90 速存", mapping.new_link));
    // Looks inside the folder, since finding "/B" alone would not show that its content was saved
    // with it.
    EXPECT_TRUE(drive_.entry(1, "/B/b.txt"));
    auto a = drive_.entry(1, "/a.txt")->fs_id;
    auto b = drive_.entry(1, "/B")->fs_id;
    EXPECT_EQ(shared_ids(), std::vector<std::string>{fmt::format("[{},{}]", b, a)}) << "the save folder's order, newest first";
    EXPECT_EQ(param(drive_.requests_to("/share/pset").at(0).body, "period"), "7");
    auto written = lines();
    EXPECT_EQ(written.front(), "info 智能转链开始: 1 个链接, 1 个账户");
    EXPECT_THAT(written, Contains("info 分享 1abc 包含 2 个文件/目录"));
    EXPECT_THAT(written, Contains("info 本次转存 2 个文件/目录，准备创建分享"));
    EXPECT_THAT(written, Contains("success 链接 1abc 转链成功 → " + mapping.new_link));
    EXPECT_EQ(written.back(), "success 智能转链完成: 成功 1, 失败 0");
    auto results = events_named("task-result-t1");
    ASSERT_EQ(results.size(), 1u);
    // The event has to carry the same JSON as the result returned to the caller, so a listener and
    // the caller see identical records.
    EXPECT_EQ(results[0].payload_json, batch::smart_link_result_json(*result).dump());
}

TEST_F(SmartLinkTest, ALinkWhoseEveryNameStandsInTheSaveFolderIsSkippedAndSharesNothing) {
    auto same = drive_.add_file(1, "/save/same.txt");  // the oldest entry: page 2, newest first
    // With these 1199 newer files the folder holds 1200 entries, and same.txt comes last. A check
    // that read only the first page would miss it, transfer the link and share it.
    for (int i = 0; i < 1199; ++i) drive_.add_file(1, fmt::format("/save/n{:04}.txt", i));
    drive_.add_file(kSharer, "/pub/same.txt");
    auto link = share("1same", {"/pub/same.txt"});
    auto text = "https://pan.baidu.com/s/1same";
    auto result = execute(config({link}, {account(1, "/save")}, text));
    ASSERT_TRUE(result);
    const auto& mapping = result->account_results[0].link_mappings[0];
    EXPECT_EQ(mapping.status, "skipped");
    EXPECT_EQ(mapping.error, "保存目录中已有同名文件，为避免分享你自己的文件未重新分享，请换一个保存目录: same.txt");
    EXPECT_EQ(result->account_results[0].output_text, text);
    // A skip counts neither as success nor as failure, so a run made up of skips ends without a
    // failure, and the last progress event shows skipped 1 and errors 0.
    EXPECT_FALSE(result->failure) << "nothing failed";
    EXPECT_TRUE(drive_.requests_to("/share/transfer").empty());
    EXPECT_TRUE(drive_.requests_to("/share/pset").empty()) << "the user's own file is never shared";
    // The unchanged id shows that the user's file was left in place and not replaced by one of the
    // same name.
    EXPECT_EQ(drive_.entry(1, "/save/same.txt")->fs_id, same);
    EXPECT_THAT(lines(), Contains("info 跳过已存在文件: same.txt"));
    EXPECT_THAT(lines(), Contains("warning 所有文件/目录已存在于 /save，跳过转存"));
    EXPECT_EQ(drive_.requests_to("/api/list").size(), 3u) << "one listing: two pages and the empty page that ends it";
    EXPECT_THAT(lines(), Contains("warning " + *mapping.error));
    auto last = nlohmann::json::parse(events_named("task-progress-t1").back().payload_json);
    EXPECT_EQ(last["skipped"], 1);
    EXPECT_EQ(last["errors"], 0);
}

// After the transfer the saved entries are found in the save folder by name:
// a drive that ends a page short while more follows would leave the saved
// entries beyond it out of the new share, which would still say "success".
TEST_F(SmartLinkTest, EntriesSavedBeyondAShortPageAreSharedToo) {
    // With pages of 100 and 150 newer files, the first page is full of other files and the second
    // begins with 50 more. The two saved entries come in at places 151 and 152, so the search has
    // to go on past the first page to find both.
    drive_.set_page_cap("/api/list", 100, false);
    for (int i = 0; i < 150; ++i) {
        auto path = fmt::format("/save/n{:03}.txt", i);
        drive_.add_file(1, path);
        // The fixture's clock starts at 1,700,000,000, so these times lie far beyond that of
        // anything the run saves, and in a newest-first listing these files stay ahead.
        drive_.set_mtime(1, path, 4'000'000'000 + i);  // newer than what the transfer saves: page 1 and on
    }
    drive_.add_file(kSharer, "/pub/a.txt");
    drive_.add_file(kSharer, "/pub/B/b.txt");
    auto link = share("1far", {"/pub/a.txt", "/pub/B"});
    auto result = execute(config({link}, {account(1, "/save")}, "https://pan.baidu.com/s/1far"));
    ASSERT_TRUE(result) << result.error().text();
    ASSERT_EQ(result->account_results.at(0).link_mappings.at(0).status, "success");
    auto a = drive_.entry(1, "/save/a.txt")->fs_id;
    auto b = drive_.entry(1, "/save/B")->fs_id;
    ASSERT_EQ(shared_ids().size(), 1u);
    // Looks for each id by itself, because this test is about both entries being shared and not
    // about their order.
    EXPECT_THAT(shared_ids()[0], HasSubstr(std::to_string(a)));
    EXPECT_THAT(shared_ids()[0], HasSubstr(std::to_string(b)));
    EXPECT_THAT(lines(), Contains("info 本次转存 2 个文件/目录，准备创建分享"));
}

// The save folder already holds the share's folder: a transfer would merge
// into it, and a new share of it would hand out what the user keeps there.
TEST_F(SmartLinkTest, ALinkWhoseFolderStandsInTheSaveFolderIsSkippedSayingWhatToDo) {
    drive_.add_file(1, "/save/资料/私人.txt");
    drive_.add_file(kSharer, "/pub/资料/a.txt");
    auto link = share("1zl", {"/pub/资料"});
    auto result = execute(config({link}, {account(1, "/save")}));
    ASSERT_TRUE(result);
    const auto& mapping = result->account_results[0].link_mappings[0];
    EXPECT_EQ(mapping.status, "skipped");
    // The wording follows the kind of the entry in the way: 文件夹 for this folder, 文件 in the test
    // with same.txt.
    EXPECT_EQ(mapping.error, "保存目录中已有同名文件夹，为避免分享你自己的文件未重新分享，请换一个保存目录: 资料");
    EXPECT_FALSE(result->failure);
    EXPECT_TRUE(drive_.requests_to("/share/transfer").empty());
    EXPECT_TRUE(drive_.requests_to("/share/pset").empty());
    // The share's a.txt must not turn up beside the private file, which would mean that the two
    // folders had been merged.
    EXPECT_FALSE(drive_.entry(1, "/save/资料/a.txt"));
    EXPECT_THAT(lines(), Contains("warning 保存目录中已有同名文件夹，为避免分享你自己的文件未重新分享，请换一个保存目录: 资料"));
    // The closing line counts only successes and failures, so a lone skipped link gives 0 and 0
    // and still the level "success". The skip itself shows in the warning and in the progress
    // event.
    EXPECT_EQ(lines().back(), "success 智能转链完成: 成功 0, 失败 0");
    auto last = nlohmann::json::parse(events_named("task-progress-t1").back().payload_json);
    EXPECT_EQ(last["skipped"], 1);
    EXPECT_EQ(last["errors"], 0);
}

// The share is made, then the connection drops before its answer: the
// account's share records give its link, and nothing is shared twice.
TEST_F(SmartLinkTest, AShareWhoseAnswerWasLostIsFoundInTheShareRecords) {
    drive_.add_file(kSharer, "/pub/a.txt");
    auto link = share("1net", {"/pub/a.txt"});
    // The script acts once, on the first share creation. A single request to /share/pset
    // afterwards proves that the link came from the records and not from a second attempt.
    drive_.script({.path = "/share/pset", .times = 1, .drop_after_acting = true});
    auto result = execute(config({link}, {account(1)}, "https://pan.baidu.com/s/1net", "zx90"));
    ASSERT_TRUE(result);
    const auto& mapping = result->account_results[0].link_mappings[0];
    ASSERT_EQ(mapping.status, "success") << mapping.error.value_or("");
    EXPECT_THAT(mapping.new_link, HasSubstr("/s/1fake"));
    EXPECT_EQ(mapping.new_pwd, "zx90");
    EXPECT_EQ(drive_.requests_to("/share/pset").size(), 1u);
    EXPECT_FALSE(result->failure);

    // No record shows it: it may stand with the password sent, so it is unconfirmed.
    drive_.clear_requests();
    drive_.script({.path = "/share/pset", .times = 1, .drop_after_acting = true});
    // The record list comes back empty this once, so the run can neither confirm the share nor
    // rule it out.
    drive_.script({.path = "/share/record", .times = 1, .body = R"({"errno":0,"count":0,"list":[],"nextpage":0})"});
    // Bob receives this run because alice's root already holds a.txt from the first one, and the
    // link would be skipped there before any share was made.
    auto again = execute(config({link}, {account(2)}, "", "zx91"), "t2");
    ASSERT_TRUE(again);
    const auto& lost = again->account_results[0].link_mappings[0];
    EXPECT_EQ(lost.status, "unconfirmed");
    // The code is kept although there is no link, because a share with that code may exist on the
    // drive.
    EXPECT_EQ(lost.new_pwd, "zx91");
    EXPECT_EQ(lost.error, "创建分享链接: 提交后未收到应答，无法确认网盘是否已完成");
    // An unconfirmed link makes the run end with a failure, unlike a skipped one, and has its own
    // count in the text. Even then the share creation is not sent a second time.
    ASSERT_TRUE(again->failure);
    EXPECT_EQ(again->failure->text(), "有未确认项: 成功 0，失败 0，跳过 0，未确认 1");
    EXPECT_EQ(drive_.requests_to("/share/pset").size(), 1u);
}

// However the transfer went (one answer with extra.list, a drive task, the
// split walk), the new share holds what it saved and never the user's own "资料".
class SmartLinkOwnFolderTest : public SmartLinkTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(SmartLinkOwnFolderTest, TheUsersSameNamedFolderNeverGoesIntoTheNewShare) {
    drive_.add_file(1, "/资料/私人.txt");
    // Taken before the run, so the later comparison can tell the user's own folder from a
    // replacement with the same name.
    auto own = drive_.entry(1, "/资料")->fs_id;
    drive_.add_file(kSharer, "/pub/资料/a.txt");
    drive_.add_file(kSharer, "/pub/D/d1.txt");
    drive_.add_file(kSharer, "/pub/D/d2.txt");
    if (GetParam() == "task") drive_.set_transfer_task_threshold(1);
    if (GetParam() == "split") drive_.set_transfer_limit({1});
    // Only one of the two names is taken in the save folder. The link is therefore not skipped as
    // a whole: D is saved and shared, while 资料 is left out.
    auto link = share("1zl", {"/pub/资料", "/pub/D"});
    auto result = execute(config({link}, {account(1)}));
    ASSERT_TRUE(result);
    const auto& mapping = result->account_results[0].link_mappings[0];
    ASSERT_EQ(mapping.status, "success") << mapping.error.value_or("");
    // An exact comparison, so one additional id, such as that of the user's 资料, fails the test.
    // The log line below agrees: 1 entry saved, although the share has 2.
    EXPECT_EQ(shared_ids(), std::vector<std::string>{fmt::format("[{}]", drive_.entry(1, "/D")->fs_id)});
    EXPECT_EQ(drive_.entry(1, "/资料")->fs_id, own);
    EXPECT_TRUE(drive_.entry(1, "/资料/私人.txt") && !drive_.entry(1, "/资料/a.txt"));
    EXPECT_THAT(lines(), Contains("info 本次转存 1 个文件/目录，准备创建分享"));
}

// Each value is both the switch read in the test body and the test's name. "answer" matches
// neither condition there and so leaves the drive at its default behaviour.
INSTANTIATE_TEST_SUITE_P(Transfers, SmartLinkOwnFolderTest, ::testing::Values("answer", "task", "split"),
                         [](const auto& info) { return info.param; });

TEST_F(SmartLinkTest, OverTheFileLimitTheLinkIsSavedInParts) {
    drive_.add_file(kSharer, "/pub/D/a.txt");
    drive_.add_file(kSharer, "/pub/D/b.txt");
    drive_.add_file(kSharer, "/pub/c.txt");
    auto link = share("1big", {"/pub/D", "/pub/c.txt"});
    drive_.set_transfer_limit({1});
    auto result = execute(config({link}, {account(2)}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->account_results[0].link_mappings[0].status, "success")
        << result->account_results[0].link_mappings[0].error.value_or("");
    EXPECT_TRUE(drive_.entry(2, "/D/a.txt") && drive_.entry(2, "/D/b.txt") && drive_.entry(2, "/c.txt"));
    // The 2 counts the top entries of the share, D and c.txt, although three files are saved in
    // the end; the 1 is the limit set on the drive.
    EXPECT_THAT(lines(), Contains("warning 文件数超限 (2 项, 限制=1)，自动分批转存"));
}

// Two links for two accounts make four items. Alice gets 1good and fails on 1gone; carol fails on
// both because of her session. That gives 1 success and 3 failures, and the progress still reaches
// 4 of 4, since failed items count as processed.
TEST_F(SmartLinkTest, FailedLinksBecomeErrorMappingsAndKeepTheirText) {
    drive_.add_file(kSharer, "/pub/a.txt");
    auto good = share("1good", {"/pub/a.txt"});
    auto gone = vextral::testing::BaiduShareLink{"1gone", "qq11", "r"};
    auto stale = account(3);
    // The drive knows carol by "tok-c", so this token makes her requests fail as an expired
    // session while alice's go on working.
    stale.bdstoken = "old";
    auto text = "https://pan.baidu.com/s/1good 和 https://pan.baidu.com/s/1gone?pwd=qq11";
    auto result = execute(config({good, gone}, {account(1), stale}, text));
    ASSERT_TRUE(result);
    const auto& first = result->account_results.at(0);
    EXPECT_EQ(first.link_mappings[1].status, "error");
    EXPECT_EQ(first.link_mappings[1].error, "该分享已删除或已取消");
    // The good link had no code: its new one is glued on, or the new share would not open.
    EXPECT_EQ(first.output_text, fmt::format("{}?pwd={} 和 https://pan.baidu.com/s/1gone?pwd=qq11",
                                             first.link_mappings[0].new_link, first.link_mappings[0].new_pwd));
    const auto& second = result->account_results.at(1);
    EXPECT_EQ(second.link_mappings[0].error, "SESSION_EXPIRED: 账户会话已过期，请重新登录");
    // With no successful link for this account its text comes back exactly as pasted; alice's new
    // link must not appear in it.
    EXPECT_EQ(second.output_text, text);
    EXPECT_EQ(lines().back(), "error 智能转链结束，有失败项: 成功 1，失败 3，跳过 0");
    ASSERT_TRUE(result->failure);
    EXPECT_EQ(result->failure->text(), "有失败项: 成功 1，失败 3，跳过 0");
    EXPECT_THAT(lines(), Contains("error 处理链接 1gone 失败: 该分享已删除或已取消"));
    auto last = nlohmann::json::parse(events_named("task-progress-t1").back().payload_json);
    EXPECT_EQ(last["processed"], 4);
    EXPECT_EQ(last["total"], 4);
    EXPECT_EQ(events_named("baidu-session-expired").size(), 1u) << "told once for the expired account";
}

// A link that fails answers its end as a kind, with the words of where it
// was met for the run to show: the kind never has to be read back from them.
TEST_F(SmartLinkTest, AFailedLinkAnswersItsKindAndTheWordsOfWhereItWasMet) {
    using Kind = batch::RunFailure::Kind;
    struct Row {
        const char* end;
        const char* path;
        int errno_value;
        Kind kind;
        std::string words;
    };
    // The same transfer path answers two different error numbers, so the kind has to follow from
    // the number and not from the step. The words do name the step: both transfer rows begin with
    // "转存: ".
    const Row rows[] = {
        {"expired at the share listing", "/share/list", -6, Kind::SessionExpired, "SESSION_EXPIRED: 账户会话已过期，请重新登录"},
        {"full drive at the transfer", "/share/transfer", -10, Kind::DriveFull, "转存: 网盘空间不足"},
        {"transfer refused", "/share/transfer", 2, Kind::Failed, "转存: 未知错误 (errno 2)"},
    };
    drive_.add_file(kSharer, "/pub/a.txt");
    auto link = share("1bad", {"/pub/a.txt"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.end);
        // A script with times -1 stays in force, so without this the previous row's error would
        // still be answered.
        drive_.clear_scripts();
        drive_.script({.path = row.path, .times = -1, .errno_value = row.errno_value});
        // A new run for each row, so that nothing an earlier failure left in the run can affect
        // the next one.
        auto transfer_run = run();
        run_frame::BatchCounters counters;
        // Calls the step below execute directly, because the mappings that execute returns hold
        // only text, and the kind is visible only in this answer.
        auto answer = smart_->process_link(transfer_run, link, account(1), "", 0, counters);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, row.kind);
        EXPECT_EQ(answer.error().item_text(), row.words);
        EXPECT_EQ(counters.success, 0u);
    }
}

TEST_F(SmartLinkTest, ALostSubmissionIsSentAgainOnlyWhileNothingArrived) {
    drive_.add_file(kSharer, "/pub/a.txt");
    auto link = share("1net", {"/pub/a.txt"});
    // The script holds for every attempt, so the run uses up its retries: 1 submission and 3 more
    // make 4, and then the link ends as an error.
    drive_.script({.path = "/share/transfer", .times = -1, .cut_body = true});
    auto result = execute(config({link}, {account(1)}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->account_results[0].link_mappings[0].status, "error");
    EXPECT_EQ(drive_.requests_to("/share/transfer").size(), 4u) << "the first and 3 retries, each after a check";

    // A drive task that fails is no network failure: one submission.
    drive_.clear_scripts();
    drive_.clear_requests();
    // From here a transfer becomes a drive task, and the task query reports that it failed. The
    // drive did answer, so sending the transfer again is not justified and one submission is
    // expected.
    drive_.set_transfer_task_threshold(1);
    drive_.script({.path = "/share/taskquery", .body = R"({"errno":0,"status":"failed"})"});
    auto again = execute(config({link}, {account(2)}), "t2");
    ASSERT_TRUE(again);
    EXPECT_THAT(*again->account_results[0].link_mappings[0].error, HasSubstr("转存任务失败: task_id="));
    EXPECT_EQ(drive_.requests_to("/share/transfer").size(), 1u);
}

// Three runs start at once on alice's account, each with two links and its own save folder, so no
// run skips a name that another has saved. smart_ is built on transfer_, so all of them go through
// one transfer executor, where they have to wait for each other.
TEST_F(SmartLinkTest, TwoSmartLinksAndATransferOnOneAccountNeverOverlapTheirTransfers) {
    for (int i = 0; i < 3; ++i) drive_.add_file(kSharer, fmt::format("/pub/s{}/f.txt", i));
    auto l0 = share("1s0", {"/pub/s0"});
    auto l1 = share("1s1", {"/pub/s1"});
    auto l2 = share("1s2", {"/pub/s2"});
    drive_.add_folder(1, "/x");
    drive_.add_folder(1, "/y");
    drive_.add_folder(1, "/z");
    const auto kHold = std::chrono::milliseconds(60);
    // Each transfer takes 60 ms to be answered. If two overlapped, the second would be received
    // less than 60 ms after the first, and the gaps measured below would show it.
    drive_.script({.path = "/share/transfer", .times = -1, .delay = kHold, .cookies_only = true});
    auto a = std::async(std::launch::async, [&] { return smart_->execute(window_, "s1", config({l0, l1}, {account(1, "/x")}), token_); });
    auto b = std::async(std::launch::async, [&] { return smart_->execute(window_, "s2", config({l1, l2}, {account(1, "/y")}), token_); });
    auto c = std::async(std::launch::async, [&] { return transfer_->execute(window_, "t3", {l0, l2}, {account(1, "/z")}, token_); });
    for (auto* run : {&a, &b}) {
        auto result = run->get();
        ASSERT_TRUE(result);
        for (const auto& m : result->account_results[0].link_mappings) EXPECT_EQ(m.status, "success") << m.error.value_or("");
    }
    ASSERT_TRUE(c.get());
    auto transfers = drive_.requests_to("/share/transfer");
    // Three runs with two links each give 6 transfers and so 5 gaps to check. A missing or
    // repeated transfer stops the test before the gaps are read.
    ASSERT_EQ(transfers.size(), 6u);
    for (std::size_t i = 1; i < transfers.size(); ++i) {
        // Allows 5 ms of timing error, so a gap of 55 ms or more passes.
        EXPECT_GE(transfers[i].received_at - transfers[i - 1].received_at, kHold - std::chrono::milliseconds(5))
            << "transfer " << i << " went out while another was in flight";
    }
}

TEST_F(SmartLinkTest, NoLinksOrNoAccounts) {
    // Without links each account still gets a result, with its text unchanged and no mappings.
    // Without accounts, as in the second run, the result list is empty.
    auto none = execute(config({}, {account(1), account(2)}, "原文"));
    ASSERT_TRUE(none);
    ASSERT_EQ(none->account_results.size(), 2u);
    EXPECT_EQ(none->account_results[1].output_text, "原文");
    EXPECT_TRUE(none->account_results[1].link_mappings.empty());
    EXPECT_TRUE(events_named("task-progress-t1").empty());
    EXPECT_EQ(lines().back(), "success 智能转链完成: 成功 0, 失败 0");

    drive_.add_file(kSharer, "/pub/a.txt");
    auto empty = execute(config({share("1a", {"/pub/a.txt"})}, {}), "t2");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->account_results.empty());
    // The requests are not cleared between the two runs, so this covers both: with no links or no
    // accounts the drive is not contacted at all.
    EXPECT_TRUE(drive_.requests().empty());
}

class SmartLinkStopTest : public SmartLinkTest {
protected:
    SmartLinkStopTest() : SmartLinkTest(false) {}
};

TEST_F(SmartLinkStopTest, AStopEndsTheRunWithNoResult) {
    drive_.add_file(kSharer, "/pub/a.txt");
    auto link = share("1a", {"/pub/a.txt"});
    drive_.set_transfer_task_threshold(1);
    // The transfer turns into a drive task that reports running for 1000 queries. With the clock
    // standing still the run is certain to be waiting for it when the stop arrives.
    drive_.set_task_running_queries(1000);
    // The link is given twice, so a stop that ended only the current link would show up as further
    // requests for the second.
    auto run = std::async(std::launch::async, [&] { return execute(config({link, link}, {account(1)})); });
    // Returns once the run sleeps on the clock. Cancelling earlier could hit it before the
    // transfer was sent, and it would then end with other words.
    clock_->wait_for_sleepers(1);
    auto sent = drive_.requests().size();
    token_.cancel();
    // The clock is not advanced, so the run can end within this real second only if the
    // cancellation itself wakes the sleeper.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_EQ(run.get().error().text(), "已停止等待，任务仍在网盘中进行") << "stopped while the drive saved";
    // The count was taken before the cancel, so equality means that the stopped run sent nothing
    // more, neither another query nor a request for the second link.
    EXPECT_EQ(drive_.requests().size(), sent);
    EXPECT_TRUE(events_named("task-result-t1").empty());
    EXPECT_EQ(lines().back(), "warning 已停止等待，任务仍在网盘中进行");
}

}  // namespace
