// Advertisement insertion on the fake drive: finding the sources, expanding the
// targets with keyword exclusion and in pre-order, the skip listing, the
// conflict option sent, chunking, a full drive, and how a stop or an expired
// session ends a run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "batch/drive_run_fixture.h"

using namespace vextral;
using ::testing::ElementsAreArray;
using vextral::batch::InsertAdsExecutor;
using vextral::batch::InsertAdsRequest;
using vextral::testing::DriveRunTest;
using vextral::testing::kUk;
using vextral::testing::Lines;

namespace {

// Each test fills the fake drive and runs one insertion through the fixture. It then checks both
// what the drive received and the log lines, so a changed log text breaks these tests even if the
// copying is right.
class InsertAdsTest : public DriveRunTest {
protected:
    // The ad is there before each test body runs, so most tests only have to create their targets.
    InsertAdsTest() { drive_.add_file(kUk, "/ads/ad.jpg"); }

    // The folders the run copied into, from its lines.
    Lines folders_filled() {
        // A copy line reads "info 复制广告到 [...]: /t", so the folder starts three characters after
        // the first "]: ". Lines without that separator are left out, and the folders keep the
        // order in which they were logged.
        Lines out;
        for (const auto& line : lines()) {
            auto at = line.find("]: ");
            if (line.starts_with("info 复制广告到 [") && at != std::string::npos) out.push_back(line.substr(at + 3));
        }
        return out;
    }
};

TEST(MatchedKeywords, AreTheKeywordsTheNameHoldsInKeywordOrder) {
    // The result follows the keyword list, not the position in the name: 素材 comes first although
    // the name starts with 广告, and "x" drops out.
    EXPECT_EQ(InsertAdsExecutor::matched_keywords("广告素材", {"素材", "x", "广告"}), "素材, 广告");
    // Matching is case-sensitive, and no match gives an empty text.
    EXPECT_EQ(InsertAdsExecutor::matched_keywords("ad", {"AD"}), "");
}

TEST_F(InsertAdsTest, SourcesAreFoundOnAnyPageOfTheirParent) {
    drive_.add_file(kUk, "/many/old.jpg");  // the oldest of 1,001: on page 2
    for (int i = 0; i < 1000; ++i) drive_.add_file(kUk, fmt::format("/many/f{:04}.txt", i));
    drive_.add_folder(kUk, "/ads/dir");
    drive_.add_folder(kUk, "/t");
    // The request gives, in order, the sources, the target folders, whether sub-folders are
    // included, the excluded keywords and the conflict action. A source with a trailing slash is
    // looked up as written: "/ads/dir/" is not found while "/ads/dir" is.
    ASSERT_TRUE(insert({{"/many/old.jpg", "/ads/dir/", "/ads/missing.jpg", "/ads/dir"}, {"/t"}, false, {}, "newcopy"}));
    auto all = lines();
    // Skips the first two lines of the run. The next five are one line per source in the order
    // given, then the count of those found, here 2 of 4.
    EXPECT_THAT(Lines(all.begin() + 2, all.begin() + 7), ElementsAreArray(Lines{
                                                             "info 已收集广告文件: old.jpg",
                                                             "warning 广告源不存在: /ads/dir/",
                                                             "warning 广告源不存在: /ads/missing.jpg",
                                                             "info 已收集广告目录: dir",
                                                             "info 广告文件收集完成: 2 项",
                                                         }));
    EXPECT_TRUE(drive_.entry(kUk, "/t/old.jpg") && drive_.entry(kUk, "/t/dir"));
}

TEST_F(InsertAdsTest, NoSourceFoundEndsTheRunBeforeAnyTarget) {
    auto result = insert({{"/ads/none.jpg"}, {"/t"}, false, {}, "skip"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "没有有效的广告文件");
    EXPECT_EQ(lines().back(), "error 没有有效的广告文件");
    // The run ends before any copy request goes out.
    EXPECT_TRUE(drive_.requests_to("/api/filemanager").empty());
}

// A source whose folder cannot be read is an item that failed, never one left
// out of the counts of a run that then says it is done.
TEST_F(InsertAdsTest, ASourceThatCannotBeListedIsAFailedItem) {
    drive_.add_file(kUk, "/other/b.jpg");
    drive_.add_folder(kUk, "/t");
    // The prefix is the encoded "/other", so only that parent fails to list and "/ads/ad.jpg" is
    // still found.
    drive_.script({.path = "/api/list", .query_prefix = "dir=%2Fother", .times = -1, .errno_value = -7});
    auto result = insert({{"/ads/ad.jpg", "/other/b.jpg"}, {"/t"}, false, {}, "skip"});
    ASSERT_FALSE(result);
    // One copy done and one unreadable source make the total of 2. A partly successful run still
    // returns an error, though the copy it made stays on the drive.
    EXPECT_EQ(result.error().text(), "有失败项: 成功 1，失败 1，跳过 0");
    EXPECT_TRUE(drive_.entry(kUk, "/t/ad.jpg"));
    auto progress = nlohmann::json::parse(payloads_named(events(), "batch-progress-t1").back());
    EXPECT_EQ(progress["total"], 2);
    EXPECT_EQ(progress["errors"], 1);
}

TEST_F(InsertAdsTest, KeywordsLeaveOutFoldersAndWhatLiesBelowThem) {
    drive_.add_folder(kUk, "/media/广告素材/sub");
    drive_.add_folder(kUk, "/media/ok/广告区/deep");
    drive_.add_folder(kUk, "/media/ok/sub");
    // The empty keyword has to be dropped: every name contains the empty text, so keeping it would
    // exclude all folders.
    ASSERT_TRUE(insert({{"/ads/ad.jpg"}, {"/media/广告素材/", "/media/ok"}, true, {"", "广告"}, "skip"}));
    EXPECT_TRUE(has_line("info 关键词过滤: 广告"));
    // Keywords apply to a target named in the request as well as to folders found below one.
    EXPECT_TRUE(has_line("warning 跳过目录（含关键词 广告）: /media/广告素材/"));
    EXPECT_TRUE(has_line("warning 跳过目录（含关键词 广告）: /media/ok/广告区"));
    EXPECT_THAT(folders_filled(), ElementsAreArray(Lines{"/media/ok", "/media/ok/sub"}));
    // An excluded target is not even listed, so "sub" below it cannot turn up as a folder to fill.
    EXPECT_THAT(listings(), ::testing::Not(::testing::Contains(::testing::StartsWith("/media/广告素材"))));
}

TEST_F(InsertAdsTest, FoldersComeEachBeforeItsOwnSubFolders) {
    drive_.add_folder(kUk, "/a/b/c");
    drive_.add_folder(kUk, "/a/d");  // newer than b: listed first
    ASSERT_TRUE(insert({{"/ads/ad.jpg"}, {"/a", "/a/b"}, true, {}, "overwrite"}));
    // Children are visited newest first, which puts /a/d ahead of /a/b, and /a/b/c follows its
    // parent.
    EXPECT_THAT(folders_filled(), ElementsAreArray(Lines{"/a", "/a/d", "/a/b", "/a/b/c"}));
    // /a/b is reached below /a and is also named as a target. It is filled once, which leaves 4
    // folders and 1 × 4 = 4 operations.
    EXPECT_TRUE(has_line("info 重复目录已跳过: /a/b"));
    EXPECT_TRUE(has_line("info 准备插入广告: 1 个广告 × 4 个目录 = 4 项操作"));
}

TEST_F(InsertAdsTest, SkipFindsAnExistingNameOnAnyPage) {
    drive_.add_file(kUk, "/t/ad.jpg");  // the oldest of 150: on page 2
    for (int i = 0; i < 149; ++i) drive_.add_file(kUk, fmt::format("/t/f{:03}.txt", i));
    drive_.add_folder(kUk, "/u");
    (void)events();
    ASSERT_TRUE(insert({{"/ads/ad.jpg"}, {"/t", "/u"}, false, {}, "skip"}));
    EXPECT_TRUE(has_line("info 跳过已存在: ad.jpg"));
    EXPECT_TRUE(has_line("info 目标目录 /t 中所有广告已存在，跳过"));
    // Only /u needs a copy; a folder with nothing left to add gets no request.
    EXPECT_EQ(drive_.requests_to("/api/filemanager").size(), 1u);
    // The totals before the first folder, then one report per folder.
    auto progress = payloads_named(events(), "batch-progress-t1");
    ASSERT_EQ(progress.size(), 3u);
    // The total counts ad and folder pairs: 1 ad × 2 folders = 2.
    EXPECT_THAT(progress[0], ::testing::HasSubstr(R"("total":2,"total_files":2,"total_dirs":0,"processed":0,)"));
    // A skipped pair counts as processed, 1 success + 1 skipped = 2, and does not make the run
    // fail.
    EXPECT_THAT(progress[2], ::testing::HasSubstr(R"("processed":2,"success":1,"errors":0,"skipped":1,"unconfirmed":0,"current_batch":2,"total_batches":2)"));
    EXPECT_EQ(lines().back(), "success 批量插广告完成: 成功 1, 失败 0");
}

TEST_F(InsertAdsTest, EachConflictActionSendsItsOption) {
    struct Case {
        std::string action;
        // No value means that the copy item must not have an "ondup" field at all.
        std::optional<std::string> ondup;
    } cases[] = {{"skip", std::nullopt}, {"overwrite", "overwrite"}, {"newcopy", "newcopy"},
                 {"Skip", std::nullopt}, {"", std::nullopt}};
    // All cases share this folder, so their order matters: "skip" comes first, while /t is still
    // empty, and the later ones meet the ad it left. "Skip" and "" are not taken as "skip": they
    // send the copy without an option.
    drive_.add_folder(kUk, "/t");
    for (const auto& c : cases) {
        drive_.clear_requests();
        // After the first copy the name is there: without an option the drive refuses it, a failed item.
        bool succeeds = c.action == "skip" || c.ondup;
        EXPECT_EQ(insert({{"/ads/ad.jpg"}, {"/t"}, false, {}, c.action}).has_value(), succeeds) << c.action;
        auto lists = filelists();
        ASSERT_EQ(lists.size(), 1u) << c.action;  // a "skip" run copies here: /t is empty the first time
        const auto& item = lists[0][0];
        // A missing field becomes an empty optional, so one comparison checks both its absence and
        // its text.
        EXPECT_EQ(item.contains("ondup") ? std::optional(item["ondup"].get<std::string>()) : std::nullopt, c.ondup)
            << c.action;
        EXPECT_EQ(item["dest"], "/t");
        EXPECT_EQ(item["newname"], "ad.jpg");
        // Every action looks at the target first: a copy into a folder gone meanwhile would make it again.
        // "overwrite" reads it on to the empty page that ends it: a file never replaces a folder of its name.
        EXPECT_EQ(listings().back(), c.ondup == "overwrite" ? "/t#2" : "/t#1") << c.action;
    }
}

TEST_F(InsertAdsTest, TwoHundredFiftyAdsGoInThreeCopies) {
    Lines sources;
    // Ten ads share each parent, which gives folders g0 to g24.
    for (int i = 0; i < 250; ++i) {
        sources.push_back(fmt::format("/many/g{}/ad{:03}.jpg", i / 10, i));  // small parents: quick look-ups
        drive_.add_file(kUk, sources.back());
    }
    drive_.add_folder(kUk, "/t");
    ASSERT_TRUE(insert({sources, {"/t"}, false, {}, "newcopy"}));
    auto lists = filelists();
    ASSERT_EQ(lists.size(), 3u);
    // 250 ads split into 100 + 100 + 50. The last item of the last copy is ad249, so chunking
    // keeps the source order.
    EXPECT_EQ(lists[0].size(), 100u);
    EXPECT_EQ(lists[2].size(), 50u);
    EXPECT_EQ(lists[2][49]["path"], "/many/g24/ad249.jpg");
    for (const auto& line : {"info 第 1/3 批: 100 个文件", "info 第 2/3 批: 100 个文件", "info 第 3/3 批: 50 个文件"}) {
        EXPECT_TRUE(has_line(line)) << line;
    }
    EXPECT_EQ(drive_.children(kUk, "/t").size(), 250u);
}

TEST_F(InsertAdsTest, AFullDriveEndsTheRunAfterItsTwoLines) {
    drive_.add_account({"bduss-b", "stoken-b", 2, "bob", "tok-b", {}, 0, 0, 1});
    drive_.add_file(2, "/ads/big.bin", 10);
    drive_.add_folder(2, "/t1");
    drive_.add_folder(2, "/t2");
    // Runs as the second account, whose drive holds the ad and both targets.
    account_ = {"bduss-b", "stoken-b", "tok-b"};
    auto result = insert({{"/ads/big.bin"}, {"/t1", "/t2"}, false, {}, "newcopy"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "网盘空间不足，任务已终止");
    auto all = lines();
    EXPECT_THAT(Lines(all.end() - 2, all.end()),
                ElementsAreArray(Lines{R"(error 复制请求失败: → /t1, 网盘空间不足，无法复制: ["/ads/big.bin"])",
                                       "error 任务已终止: 网盘空间不足"}));
    // The one request is for /t1. Lack of space ends the whole run, so /t2 is not tried.
    EXPECT_EQ(drive_.requests_to("/api/filemanager").size(), 1u);
}

TEST_F(InsertAdsTest, AnExpiredSessionEndsTheRunWithOneEvent) {
    struct Case {
        std::string path;
        std::string query_prefix;
        // Copy requests expected by the time the run ends. The cases follow the stages of a run:
        // listing the ad's parent, listing the target, the copy itself, and the query for its
        // task. The first two therefore allow no copy.
        std::size_t copies;
    } cases[] = {{"/api/list", "dir=%2Fads%2F&", 0},
                 {"/api/list", "dir=%2Ft&order=time&desc=1&num=1000", 0},
                 {"/api/filemanager", "", 1},
                 {"/share/taskquery", "", 1}};
    drive_.add_folder(kUk, "/t");
    // Keeps a copy's task running for one query, so that the last case has a task query to fail.
    drive_.set_task_running_queries(1);
    for (const auto& c : cases) {
        drive_.clear_requests();
        (void)events();
        drive_.script({.path = c.path, .query_prefix = c.query_prefix, .errno_value = -6});
        auto result = insert({{"/ads/ad.jpg"}, {"/t", "/t"}, true, {}, "overwrite"});
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error().text(), "账户会话已过期，请重新登录");
        EXPECT_EQ(drive_.requests_to("/api/filemanager").size(), c.copies) << c.query_prefix;
        // The user is told once, however far the run had come.
        EXPECT_EQ(payloads_named(events(), "baidu-session-expired").size(), 1u) << c.path;
    }
}

TEST_F(InsertAdsTest, AStopDuringARetryPauseSendsNothingMore) {
    drive_.add_folder(kUk, "/t");
    // This answer makes the run pause before it tries the copy again, and the stop arrives in that
    // pause.
    drive_.script({.path = "/api/filemanager", .times = -1, .errno_value = -62});
    auto [result, took] = stop_while_asleep([&] { return insert({{"/ads/ad.jpg"}, {"/t", "/u"}, false, {}, "newcopy"}); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "任务已取消");
    // The stop has to cut the pause short instead of waiting for it to end.
    EXPECT_LT(took, std::chrono::seconds(1));
    // The single request is the first try for /t: neither its retry nor the copy to /u follows.
    EXPECT_EQ(drive_.requests_to("/api/filemanager").size(), 1u);
    EXPECT_EQ(lines().back(), "warning 任务已取消");
}

}  // namespace
