// Bulk share runs on the fake drive: which items a scan takes under each pair
// of switches and in what order, paging, the pauses, the result payloads, and
// how a stop or an expired session ends a run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <fmt/format.h>

#include "batch/drive_run_fixture.h"

using namespace vextral;
using ::testing::ElementsAreArray;
using vextral::testing::DriveRunTest;
using vextral::testing::form_field;
using vextral::testing::kUk;
using vextral::testing::Lines;

namespace {

// Tests run against the fake drive of the base fixture. A share request names its item by id, so
// this class keeps a table of entries to turn ids back into paths. Call remember() after building
// a tree and before shared_paths().
class BatchShareTest : public DriveRunTest {
protected:
    // The paths shared, in the order of their share requests.
    Lines shared_paths() {
        // Built afresh on each call from what remember() has stored. An id that was never
        // remembered gives an empty path through operator[], so a missing remember() shows up as
        // empty strings and not as a crash.
        std::map<std::string, std::string> by_id;
        for (const auto& entry : all_entries_) by_id[std::to_string(entry.fs_id)] = entry.path;
        Lines out;
        for (const auto& request : drive_.requests_to("/share/pset")) {
            auto ids = form_field(request.body, "fid_list");
            // fid_list holds one id in brackets: "[42]" loses its first and last character and
            // becomes "42". A request that carried several ids would find no entry here.
            out.push_back(by_id[ids.substr(1, ids.size() - 2)]);
        }
        return out;
    }

    // /T holds c.txt (newest) and A; A holds a1.txt (newest) and B; B holds b1.txt.
    void add_tree() {
        // The order of these calls sets the ages, since a later entry is newer. B exists before
        // a1.txt and A before c.txt, so in both folders the file is listed ahead of the folder.
        drive_.add_folder(kUk, "/T/A/B");
        drive_.add_file(kUk, "/T/A/B/b1.txt");
        drive_.add_file(kUk, "/T/A/a1.txt");
        drive_.add_file(kUk, "/T/c.txt");
        // Must come last: it copies the tree as it stands now, and anything added later would be
        // unknown to shared_paths().
        remember("/T");
    }

    // Stores the children of dir and descends into the folders among them. The starting folder
    // itself is not stored, as a run shares what a target holds and not the target.
    void remember(const std::string& dir) {
        for (const auto& entry : drive_.children(kUk, dir)) {
            all_entries_.push_back(entry);
            if (entry.isdir) remember(entry.path);
        }
    }

    // Filled by remember() and read by shared_paths(); a test that only counts requests can leave
    // it empty.
    std::vector<fakes::FakeEntry> all_entries_;
};

// First-level items are shared under each pair of switches; the switches decide about what lies
// deeper. With files alone, B is not shared but is still walked, because b1.txt inside it is
// wanted. Pre-order puts a folder before its contents, so B comes ahead of b1.txt when both are
// taken.
TEST_F(BatchShareTest, TheSwitchesChooseTheItemsInPreOrderNewestFirst) {
    struct Case {
        bool dirs, files;
        Lines shared;
    } cases[] = {
        {false, false, {"/T/c.txt", "/T/A"}},
        {true, false, {"/T/c.txt", "/T/A", "/T/A/B"}},
        {false, true, {"/T/c.txt", "/T/A", "/T/A/a1.txt", "/T/A/B/b1.txt"}},
        {true, true, {"/T/c.txt", "/T/A", "/T/A/a1.txt", "/T/A/B", "/T/A/B/b1.txt"}},
    };
    add_tree();
    for (const auto& c : cases) {
        // The tree is the same for each case, so the request log has to be emptied or the counts
        // would add up across cases.
        drive_.clear_requests();
        ASSERT_TRUE(share({{"/T"}, c.dirs, c.files, 7, "ab12"}));
        EXPECT_THAT(shared_paths(), ElementsAreArray(c.shared)) << c.dirs << c.files;
        // Without a switch nothing below the first level is listed.
        EXPECT_EQ(listings().size(), c.dirs || c.files ? 3u : 1u);
    }
}

TEST_F(BatchShareTest, ALargeFolderIsListedPageByPageAndSharedWhole) {
    // 1200 entries do not fit on one page, so the run must ask for a second one and join the two
    // before sharing.
    for (int i = 0; i < 1200; ++i) drive_.add_file(kUk, fmt::format("/big/f{:04}.txt", i));
    // With a pause between items this run would go through 1199 of them; the pauses have their own
    // test.
    set_request_interval(0);
    ASSERT_TRUE(share({{"/big"}, false, false, 1, ""}));
    // Each listing reads as folder, then "#", then page number. Exactly two entries also show that
    // no third page is requested after the short second one.
    EXPECT_THAT(listings(), ElementsAreArray(Lines{"/big#1", "/big#2"}));
    EXPECT_EQ(drive_.requests_to("/share/pset").size(), 1200u);
    EXPECT_TRUE(has_line("info 扫描完成: 共 1200 个项目待分享（文件 1200，目录 0）"));
    EXPECT_TRUE(has_line("success 批量分享完成: 成功 1200, 失败 0"));
}

// Pauses fall between items, not after the last: three items at 700 ms give 2 × 700 = 1400 ms, and
// a single item gives none.
TEST_F(BatchShareTest, NItemsHaveNMinusOnePauses) {
    for (int i = 0; i < 3; ++i) drive_.add_file(kUk, fmt::format("/p/f{}.txt", i));
    drive_.add_file(kUk, "/one/f.txt");
    set_request_interval(700);
    auto started = clock_->now();
    ASSERT_TRUE(share({{"/p"}, false, false, 7, ""}));
    // Exact equality on clock_ means that nothing but the pauses may advance it during a run,
    // including the scan.
    EXPECT_EQ(clock_->now() - started, std::chrono::milliseconds(1400));
    started = clock_->now();
    ASSERT_TRUE(share({{"/one"}, false, false, 7, ""}));
    EXPECT_EQ(clock_->now() - started, std::chrono::milliseconds(0));
}

TEST_F(BatchShareTest, ResultsGoOutInKeyOrderWithTheirLines) {
    drive_.add_file(kUk, "/r/ok.txt");
    drive_.add_file(kUk, "/r/short.txt");
    drive_.add_file(kUk, "/r/bad.txt");  // newest: shared first
    // Scripted answers are used up in order, one request each. The error goes to bad.txt, the next
    // answer to short.txt, and ok.txt gets the fake drive's own reply.
    drive_.script({.path = "/share/pset", .errno_value = -9});
    // The link is empty here and just the short code is given, so the run has to build the link
    // itself as origin + "/s/" + "1xyz".
    drive_.script({.path = "/share/pset", .body = R"({"errno":0,"link":"","shorturl":"1xyz","shareid":5,"pwd":"ab12"})"});
    (void)events();
    auto run = share({{"/r"}, false, false, 0, "ab12"});
    ASSERT_FALSE(run);  // an item failed: the history must not say it all went well
    EXPECT_EQ(run.error().text(), "有失败项: 成功 2，失败 1，跳过 0");
    auto results = payloads_named(events(), "batch-share-result-t1");
    ASSERT_EQ(results.size(), 3u);
    auto origin = drive_.origin();
    // Payloads are compared as raw text because parsing them would hide the key order. A failed
    // item carries an empty pwd although "ab12" was sent: no share exists that it could open.
    EXPECT_EQ(results[0], R"({"path":"/r/bad.txt","link":"","pwd":"","status":"error","error":"创建分享链接: 文件创建失败"})");
    EXPECT_EQ(results[1], R"({"path":"/r/short.txt","link":")" + origin +
                              R"(/s/1xyz","pwd":"ab12","status":"success","error":null})");
    EXPECT_THAT(results[2], ::testing::StartsWith(R"({"path":"/r/ok.txt","link":"https://pan.baidu.com/s/1fake)"));
    auto all = lines();
    // A period of 0 stands for a share without end, so the line prints the word for permanent
    // where a number of days would be.
    EXPECT_EQ(all[0], "info 开始批量分享: 1 个目标目录，递归目录=false，递归文件=false，有效期=永久天，密码=自定义");
    // Skips the first five lines, written before any share, and the closing summary, which leaves
    // one line per item in the order of sharing.
    EXPECT_THAT(Lines(all.begin() + 5, all.end() - 1),
                ElementsAreArray(Lines{"error 分享请求失败: /r/bad.txt - 创建分享链接: 文件创建失败",
                                       "success 分享成功: /r/short.txt → " + origin + "/s/1xyz",
                                       "success 分享成功: /r/ok.txt → https://pan.baidu.com/s/1fake90000"}));
    EXPECT_EQ(all.back(), "error 批量分享结束，有失败项: 成功 2，失败 1，跳过 0");
    // The password and the period go to the drive as given.
    auto request = drive_.requests_to("/share/pset").back();
    EXPECT_EQ(form_field(request.body, "pwd"), "ab12");
    EXPECT_EQ(form_field(request.body, "period"), "0");
}

// The drive makes the share, then the connection drops before its answer: the
// share is never made again, and the account's share records tell its link.
TEST_F(BatchShareTest, AShareWhoseAnswerWasLostIsBookedWithTheLinkItsRecordShows) {
    drive_.add_file(kUk, "/r/a.txt");
    drive_.add_file(kUk, "/r/b.txt");  // newest: shared first
    // Applies to the first share request alone, so b.txt loses its answer while a.txt is shared in
    // the ordinary way.
    drive_.script({.path = "/share/pset", .times = 1, .drop_after_acting = true});
    (void)events();
    auto run = share({{"/r"}, false, false, 0, "ab12"});
    ASSERT_TRUE(run) << run.error().text();
    // Two requests for two items: sending b.txt again could leave a second share standing beside
    // the first.
    EXPECT_EQ(drive_.requests_to("/share/pset").size(), 2u) << "one request per item, none made again";
    // The record is looked up once, for b.txt; a.txt had its answer and needs no lookup.
    EXPECT_EQ(drive_.requests_to("/share/record").size(), 1u);
    auto results = payloads_named(events(), "batch-share-result-t1");
    ASSERT_EQ(results.size(), 2u);
    // The host tells where the link came from: the share records answer with pan.example, while a
    // direct share answer of the fake drive uses pan.baidu.com.
    EXPECT_EQ(results[0],
              R"({"path":"/r/b.txt","link":"https://pan.example/s/1fake90000","pwd":"ab12","status":"success","error":null})");
    EXPECT_TRUE(has_line("success 分享成功: /r/b.txt → https://pan.example/s/1fake90000"));
    EXPECT_TRUE(has_line("success 批量分享完成: 成功 2, 失败 0"));
    // A lost answer must not be reported as a retry, so the word for it may not appear in any
    // line.
    for (const auto& line : lines()) EXPECT_EQ(line.find("重试"), line.npos) << line;
}

// No record shows the share: it may stand, with the password sent, so the
// item is neither shared nor failed.
TEST_F(BatchShareTest, AShareWhoseAnswerWasLostAndThatNoRecordShowsIsCountedUnconfirmed) {
    drive_.add_file(kUk, "/r/a.txt");
    drive_.add_file(kUk, "/r/b.txt");
    drive_.script({.path = "/share/pset", .times = 1, .drop_after_acting = true});
    // Replaces the record lookup with an empty list, which leaves the run with no evidence either
    // way about b.txt.
    drive_.script({.path = "/share/record", .times = 1, .body = R"({"errno":0,"count":0,"list":[],"nextpage":0})"});
    (void)events();
    auto run = share({{"/r"}, false, false, 0, "ab12"});
    // An unconfirmed item keeps the run from counting as a success, even with no failed item. The
    // count of one success shows that a.txt was still shared afterwards.
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().text(), "有未确认项: 成功 1，失败 0，跳过 0，未确认 1");
    EXPECT_EQ(drive_.requests_to("/share/pset").size(), 2u);
    auto results = payloads_named(events(), "batch-share-result-t1");
    ASSERT_EQ(results.size(), 2u);
    // Unlike a failed item, this one keeps its pwd: if the share does stand, the user needs the
    // password to use it.
    EXPECT_EQ(results[0], R"({"path":"/r/b.txt","link":"","pwd":"ab12","status":"unconfirmed",)"
                          R"("error":"提交后未收到应答，无法确认网盘是否已完成"})");
    EXPECT_TRUE(has_line("warning 提交后未收到应答，无法确认网盘是否已完成: /r/b.txt"));
    // The closing line is a warning here, whereas a run with a failed item closes with an error
    // line.
    EXPECT_EQ(lines().back(), "warning 批量分享结束，有未确认项: 成功 1，失败 0，跳过 0，未确认 1");
}

TEST_F(BatchShareTest, RandomPasswordsDifferPerItemAndAreAcceptedByTheDrive) {
    for (int i = 0; i < 5; ++i) drive_.add_file(kUk, fmt::format("/r/f{}.txt", i));
    // An empty password asks for a generated one per item, where a given password is used for the
    // whole run.
    ASSERT_TRUE(share({{"/r"}, false, false, 7, ""}));
    std::set<std::string> passwords;
    for (const auto& request : drive_.requests_to("/share/pset")) passwords.insert(form_field(request.body, "pwd"));
    // Asks for four distinct values out of five and not five, so one chance repeat does not break
    // the test.
    EXPECT_GE(passwords.size(), 4u);
    EXPECT_TRUE(has_line("success 批量分享完成: 成功 5, 失败 0"));
}

TEST_F(BatchShareTest, OverlappingFoldersShareEachItemOnce) {
    add_tree();
    // The second target lies inside the first, and the third is the second with a trailing slash.
    // The five items of /T are therefore met again, and neither repeat may add a share.
    ASSERT_TRUE(share({{"/T", "/T/A", "/T/A/"}, true, true, 7, "ab12"}));
    EXPECT_EQ(shared_paths().size(), 5u);
    // An overlapping target is still scanned and reported with its place in the list, but its item
    // count is 0 because /T already supplied the contents.
    EXPECT_TRUE(has_line("info 扫描目录 (2/3): /T/A — 0 项"));
}

TEST_F(BatchShareTest, EntriesThatAreNotTheirFolderChildrenAreNeitherSharedNorWalked) {
    drive_.add_file(kUk, "/s/real.txt");
    // The scripted listing must carry the real id, as the fake drive still has to find this file
    // when it is shared.
    auto fs_id = drive_.entry(kUk, "/s/real.txt")->fs_id;
    // The "&" after the encoded folder ends the value, so the script matches /s itself and not a
    // longer path that starts the same way. The first three entries claim paths that are not
    // direct children of /s; real.txt is the one valid entry.
    drive_.script({.path = "/api/list",
                   .query_prefix = "dir=%2Fs&",
                   .body = fmt::format(R"({{"errno":0,"list":[
                       {{"fs_id":1,"server_filename":"up","isdir":1,"size":0,"path":"/","server_mtime":1}},
                       {{"fs_id":2,"server_filename":"..","isdir":1,"size":0,"path":"/s/..","server_mtime":1}},
                       {{"fs_id":3,"server_filename":"x.txt","isdir":0,"size":0,"path":"/other/x.txt","server_mtime":1}},
                       {{"fs_id":{},"server_filename":"real.txt","isdir":0,"size":1,"path":"/s/real.txt","server_mtime":1}}]}})",
                                       fs_id)});
    // Both switches are on so that "/" and "/s/.." would be walked if they were accepted as
    // folders; the single listing below shows that they were not.
    ASSERT_TRUE(share({{"/s"}, true, true, 7, "ab12"}));
    EXPECT_EQ(drive_.requests_to("/share/pset").size(), 1u);
    EXPECT_THAT(listings(), ElementsAreArray(Lines{"/s#1"}));
    EXPECT_TRUE(has_line("warning 条目名称或路径无效，已跳过: /"));
    EXPECT_TRUE(has_line("warning 条目名称或路径无效，已跳过: /other/x.txt"));
}

TEST_F(BatchShareTest, AnExpiredSessionEndsTheRunWithOneEvent) {
    struct Case {
        // The request that gets the expired answer, and how many shares are sent in all. Expiry
        // during listing allows none; expiry on the first share allows that one, and the second
        // file is not tried.
        std::string path;
        std::size_t shares;
    } cases[] = {{"/api/list", 0}, {"/share/pset", 1}};
    drive_.add_file(kUk, "/e/a.txt");
    drive_.add_file(kUk, "/e/b.txt");
    for (const auto& c : cases) {
        drive_.clear_requests();
        (void)events();
        drive_.script({.path = c.path, .errno_value = -6});
        auto result = share({{"/e"}, false, false, 7, ""});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "账户会话已过期，请重新登录");
        EXPECT_EQ(drive_.requests_to("/share/pset").size(), c.shares) << c.path;
        // Events were drained at the top of the loop, so this counts the notices of one run: a
        // single one, however far the run had come.
        EXPECT_EQ(payloads_named(events(), "baidu-session-expired").size(), 1u) << c.path;
    }
}

TEST_F(BatchShareTest, AStopDuringThePauseEndsTheRunAtOnce) {
    drive_.add_file(kUk, "/p/a.txt");
    drive_.add_file(kUk, "/p/b.txt");
    // Long enough that waiting it out could not be mistaken for a prompt stop: the run must end
    // within 1 s of a 30 s pause.
    set_request_interval(30'000);
    auto [result, took] = stop_while_asleep([&] { return share({{"/p"}, false, false, 7, ""}); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "任务已取消");
    EXPECT_LT(took, std::chrono::seconds(1));
    // The first file was shared before the pause; the stop keeps the second from being sent.
    EXPECT_EQ(drive_.requests_to("/share/pset").size(), 1u);
    EXPECT_EQ(lines().back(), "warning 任务已取消");
}

TEST_F(BatchShareTest, AStopDuringARetryPauseSendsNothingMore) {
    drive_.add_file(kUk, "/p/a.txt");
    // A times value of -1 repeats the answer without limit, so a retry sent after the stop would
    // be refused too and show up as a second request.
    drive_.script({.path = "/share/pset", .times = -1, .errno_value = -62});
    auto [result, took] = stop_while_asleep([&] { return share({{"/p"}, false, false, 7, ""}); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "任务已取消");
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_EQ(drive_.requests_to("/share/pset").size(), 1u);
    // The retry line proves that the run was in the pause before a second attempt when it was
    // stopped, and not in the pause between items.
    EXPECT_TRUE(has_line("warning 创建分享链接: 频率限制，30s 后重试 (1/3)"));
}

}  // namespace
