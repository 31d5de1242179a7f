// Advertisement cleaning on the fake drive: the covered-match rule, the delete
// chunks and their exact bodies, paging, overlapping targets, entries that are
// not what their listing claims, failed listings, the drive task that never
// ends, and how a stop or an expired session ends a run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "batch/drive_run_fixture.h"
#include "file_api/percent_encode.h"

using namespace vextral;
using ::testing::ElementsAreArray;
using vextral::batch::CleanAdsExecutor;
using vextral::batch::CleanAdsMatch;
using vextral::testing::DriveRunTest;
using vextral::testing::kUk;
using vextral::testing::Lines;

namespace {

// Keeps the order of the matches, so callers can compare order as well as content.
Lines paths_of(const std::vector<CleanAdsMatch>& matches) {
    Lines out;
    for (const auto& match : matches) out.push_back(match.path);
    return out;
}

// A path is covered when a matched folder plus "/" is its prefix, at any depth and in any input
// order. So "/x/ad" does not cover "/x/ad1.txt", and "/a" covers "/a/b/c.txt" though it comes
// later. A matched file covers nothing, and equal paths do not cover each other: "/x/y" stays
// twice.
TEST(CoveredMatches, OnlyMatchesInsideAMatchedFolderAreDropped) {
    struct Case {
        std::vector<CleanAdsMatch> matches;
        Lines kept;
    } cases[] = {
        {{{"/x/广告", true}, {"/x/广告/b.txt", false}}, {"/x/广告"}},
        {{{"/x/ad", true}, {"/x/ad1.txt", false}}, {"/x/ad", "/x/ad1.txt"}},
        {{{"/广告", true}, {"/广告/a/b.txt", false}, {"/other.txt", false}}, {"/广告", "/other.txt"}},
        {{{"/a/b/c.txt", false}, {"/a", true}}, {"/a"}},
        {{{"/x/y.txt", false}, {"/x/z.txt", false}}, {"/x/y.txt", "/x/z.txt"}},
        {{{"/x", false}, {"/x/y", true}, {"/x/y", false}}, {"/x", "/x/y", "/x/y"}},
    };
    for (const auto& c : cases) EXPECT_THAT(paths_of(CleanAdsExecutor::drop_covered_matches(c.matches)), ElementsAreArray(c.kept));
}

class CleanAdsTest : public DriveRunTest {
protected:
    // Builds the exact form body of a delete: the paths as a JSON array, percent-encoded as one
    // value. Comparing whole bodies checks the order and the encoding together with the paths.
    std::string filelist_body(const Lines& paths) {
        return "filelist=" + file_api::percent_encode(nlohmann::json(paths).dump());
    }
};

// Both the folder and the file in it match the keyword. Deleting the folder takes the file along,
// so the file is dropped before phase 2 and the counts speak of 1 item, not 2.
TEST_F(CleanAdsTest, AMatchedFolderIsDeletedWithoutWhatLiesInsideIt) {
    drive_.add_file(kUk, "/x/广告/广告b.txt");
    drive_.add_file(kUk, "/x/keep.txt");
    ASSERT_TRUE(clean({"/x"}, {"广告"}, true));
    // The complete log is compared, so an added, missing or moved line fails the test.
    EXPECT_THAT(lines(), ElementsAreArray(Lines{
                             "info 开始批量清理广告: 1 个目标目录（递归模式），1 个关键词",
                             "info 关键词: 广告",
                             "info Phase 1: 扫描目标目录...",
                             "info 扫描子目录: /x",
                             "info 目录展开完成: 共 2 个目录，开始扫描匹配项...",
                             "info 扫描 [1/2]: /x",
                             "info 发现匹配目录: /x/广告",
                             "info 扫描 [2/2]: /x/广告",
                             "info 发现匹配文件: /x/广告/广告b.txt",
                             "info 过滤子路径: 1 项已被父目录覆盖，跳过",
                             "info 扫描完成: 共 1 个匹配项（待删除）",
                             "info Phase 2: 开始删除 1 个匹配项...",
                             "success 已删除目录: /x/广告",
                             "success 批量清理广告完成: 成功 1, 失败 0",
                         }));
    EXPECT_FALSE(drive_.entry(kUk, "/x/广告"));
    EXPECT_TRUE(drive_.entry(kUk, "/x/keep.txt"));
}

// 250 matches at 100 per request make chunks of 100, 100 and 50; the last one is short and must
// not be lost.
TEST_F(CleanAdsTest, TwoHundredFiftyMatchesGoInThreeDeletes) {
    Lines ads;
    for (int i = 0; i < 250; ++i) {
        ads.push_back(fmt::format("/x/ad{:03}.txt", i));
        drive_.add_file(kUk, ads.back());
    }
    drive_.add_file(kUk, "/x/keep.txt");
    // ad249 was added last and is listed first, so the first chunk runs from ad249 to ad150, the
    // second to ad050 and the third to ad000.
    std::reverse(ads.begin(), ads.end());  // newest first
    (void)events();
    ASSERT_TRUE(clean({"/x"}, {"ad"}, false));
    auto deletes = drive_.requests_to("/api/filemanager");
    ASSERT_EQ(deletes.size(), 3u);
    EXPECT_EQ(deletes[0].body, filelist_body(Lines(ads.begin(), ads.begin() + 100)));
    EXPECT_EQ(deletes[1].body, filelist_body(Lines(ads.begin() + 100, ads.begin() + 200)));
    EXPECT_EQ(deletes[2].body, filelist_body(Lines(ads.begin() + 200, ads.end())));
    for (const auto& line : {"info 删除第 1/3 批: 100 项", "info 删除第 2/3 批: 100 项", "info 删除第 3/3 批: 50 项"}) {
        EXPECT_TRUE(has_line(line)) << line;
    }
    // The totals before the first deletion, then one report per deletion.
    auto progress = payloads_named(events(), "batch-progress-t1");
    // One report before the deletions plus three after them makes four, so index 3 is the final
    // state.
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_THAT(progress[0], ::testing::HasSubstr(R"("total":250,"total_files":250,"total_dirs":0,"processed":0,)"));
    EXPECT_THAT(progress[3], ::testing::HasSubstr(R"("processed":250,"success":250,"errors":0,"skipped":0,"unconfirmed":0,"current_batch":3,"total_batches":3)"));
    EXPECT_EQ(drive_.children(kUk, "/x").size(), 1u);
}

TEST_F(CleanAdsTest, APathWithFormCharactersDeletesOnlyItself) {
    // The neighbours are what a wrong encoding could hit: a plus read as a space gives "a
    // &%#b.txt", and a value cut at the ampersand gives "a+".
    for (const auto& name : {"a+&%#b.txt", "a &%#b.txt", "a+", "a", "a b.txt"}) drive_.add_file(kUk, std::string("/x/") + name);
    ASSERT_TRUE(clean({"/x"}, {"+&%#"}, false));
    ASSERT_EQ(drive_.requests_to("/api/filemanager").size(), 1u);
    // In the encoded body the plus is %2B, the ampersand %26, the percent sign %25 and the hash
    // %23, so none of them keeps its meaning in a form.
    EXPECT_EQ(drive_.requests_to("/api/filemanager")[0].body, "filelist=%5B%22%2Fx%2Fa%2B%26%25%23b.txt%22%5D");
    EXPECT_FALSE(drive_.entry(kUk, "/x/a+&%#b.txt"));
    EXPECT_EQ(drive_.children(kUk, "/x").size(), 4u);
}

TEST_F(CleanAdsTest, OverlappingTargetsDeleteEachMatchOnce) {
    drive_.add_file(kUk, "/x/ad1.txt");
    drive_.add_file(kUk, "/x/y/ad2.txt");
    // The child comes before its parent, and the parent is repeated with a trailing slash. /x/y is
    // met again while /x is expanded and "/x/" is the same folder as /x, which leaves two folders
    // to scan.
    ASSERT_TRUE(clean({"/x/y", "/x", "/x/"}, {"ad"}, true));
    EXPECT_TRUE(has_line("info 重复目录已跳过: /x/y"));
    EXPECT_TRUE(has_line("info 重复目录已跳过: /x/"));
    EXPECT_TRUE(has_line("info 目录展开完成: 共 2 个目录，开始扫描匹配项..."));
    ASSERT_EQ(filelists().size(), 1u);
    // Matches follow the order of the folders as first given: /x/y is scanned before /x, so
    // ad2.txt leads.
    EXPECT_EQ(filelists()[0], nlohmann::ordered_json({"/x/y/ad2.txt", "/x/ad1.txt"}));
    EXPECT_EQ(lines().back(), "success 批量清理广告完成: 成功 2, 失败 0");
}

TEST_F(CleanAdsTest, AMatchOnALaterPageIsFound) {
    drive_.add_file(kUk, "/x/广告.txt");  // the oldest: on page 2
    // With the match added first this makes 150 files; newest first, the first 100 fill page 1 and
    // the match ends page 2.
    for (int i = 0; i < 149; ++i) drive_.add_file(kUk, fmt::format("/x/f{:03}.txt", i));
    ASSERT_TRUE(clean({"/x"}, {"广告"}, false));
    // Without recursion there is no expansion pass, so the two listings are the two pages of the
    // scan.
    EXPECT_THAT(listings(), ElementsAreArray(Lines{"/x#1", "/x#2"}));
    EXPECT_FALSE(drive_.entry(kUk, "/x/广告.txt"));
}

TEST_F(CleanAdsTest, EntriesThatAreNotTheirFolderChildrenAreNeverDeleted) {
    drive_.add_file(kUk, "/x/广告2.txt");
    // The answer has to repeat because a recursive run lists /x twice, once to find subfolders and
    // once to find matches. The fourth entry differs from the others: its path fits its name, but
    // the name itself contains a slash.
    drive_.script({.path = "/api/list",
                   .query_prefix = "dir=%2Fx&",
                   .times = -1,
                   .body = R"({"errno":0,"list":[
                       {"fs_id":1,"server_filename":"广告","isdir":1,"size":0,"path":"/","server_mtime":1},
                       {"fs_id":2,"server_filename":"..","isdir":1,"size":0,"path":"/x/..","server_mtime":1},
                       {"fs_id":3,"server_filename":"广告.txt","isdir":0,"size":0,"path":"/y/广告.txt","server_mtime":1},
                       {"fs_id":4,"server_filename":"a/广告","isdir":0,"size":0,"path":"/x/a/广告","server_mtime":1},
                       {"fs_id":5,"server_filename":"广告2.txt","isdir":0,"size":1,"path":"/x/广告2.txt","server_mtime":1}]})"});
    // The keyword ".." makes the parent entry match by name as well, so the check on names and
    // paths, not a missing match, must be what keeps it out.
    ASSERT_TRUE(clean({"/x"}, {"广告", ".."}, true));
    for (const auto& path : {"/", "/x/..", "/y/广告.txt", "/x/a/广告"}) {
        EXPECT_TRUE(has_line(std::string("warning 条目名称或路径无效，已跳过: ") + path)) << path;
    }
    EXPECT_THAT(listings(), ElementsAreArray(Lines{"/x#1", "/x#1"}));  // expansion and scan, nothing below
    ASSERT_EQ(filelists().size(), 1u);
    EXPECT_EQ(filelists()[0], nlohmann::ordered_json({"/x/广告2.txt"}));
}

TEST_F(CleanAdsTest, AFolderWhoseListingFailsContributesNothing) {
    // As the oldest file it is number 101 in the listing and the sole entry of page 2.
    drive_.add_file(kUk, "/a/ad-early.txt");  // page 2 of /a fails: /a is left alone
    for (int i = 0; i < 100; ++i) drive_.add_file(kUk, fmt::format("/a/ad{:03}.txt", i));
    drive_.add_file(kUk, "/b/ad.txt");
    // The prefix runs up to the page number, so page 1 of /a still succeeds and hands over 100
    // matches that then have to be discarded.
    drive_.script({.path = "/api/list", .query_prefix = "dir=%2Fa&order=time&desc=1&num=100&page=2", .errno_value = 2});
    // The failed folder is not part of the failed item count, which stays 0, but it is named after
    // the counts and still makes the run an error.
    EXPECT_EQ(clean({"/a", "/b"}, {"ad"}, false).error().text(), "有失败项: 成功 1，失败 0，跳过 0；1 个目录扫描失败，未清理");
    EXPECT_TRUE(has_line("warning 扫描目录出错: /a - 扫描目录: 未知错误 (errno 2)"));
    auto all = lines();
    EXPECT_THAT(Lines(all.end() - 2, all.end()),
                ElementsAreArray(Lines{"warning 1 个目录扫描失败，未清理",
                                       "error 批量清理广告结束，有失败项: 成功 1，失败 0，跳过 0；1 个目录扫描失败，未清理"}));
    // 100 + 1 files remain: a folder that was only partly listed is treated as not scanned.
    EXPECT_EQ(drive_.children(kUk, "/a").size(), 101u);
    EXPECT_FALSE(drive_.entry(kUk, "/b/ad.txt"));
}

TEST_F(CleanAdsTest, ADriveThatRepeatsAFullPageFailsTheFolder) {
    drive_.add_file(kUk, "/x/ad.txt");
    auto page = nlohmann::json::array();
    // Exactly 100 entries make a full page, which tells the run that more may follow. A shorter
    // page would end the listing before the repeat could be seen.
    for (int i = 0; i < 100; ++i) {
        page.push_back({{"fs_id", i + 1}, {"server_filename", fmt::format("ad{}.txt", i)}, {"isdir", 0}, {"size", 1},
                        {"path", fmt::format("/x/ad{}.txt", i)}, {"server_mtime", 1}});
    }
    drive_.script({.path = "/api/list", .times = -1, .body = nlohmann::json({{"errno", 0}, {"list", page}}).dump()});
    ASSERT_FALSE(clean({"/x"}, {"ad"}, false));
    EXPECT_TRUE(has_line("warning 扫描目录出错: /x - 第 2 页与上一页相同，未能列完"));
    // The run stops at the first repeated page; a drive that answers like this would otherwise
    // keep it listing without end.
    EXPECT_EQ(listings().size(), 2u);
    EXPECT_TRUE(drive_.requests_to("/api/filemanager").empty());
}

TEST_F(CleanAdsTest, BlankKeywordsAreNeverUsed) {
    drive_.add_file(kUk, "/x/ad.txt");
    drive_.add_file(kUk, "/x/keep.txt");
    // An empty keyword is contained in any name, so using one would delete keep.txt. The third
    // keyword is an ideographic space and a tab, which shows that trimming is not limited to ASCII
    // blanks.
    ASSERT_TRUE(clean({"/x"}, {"", " ", "\u3000\t", "ad"}, false));
    EXPECT_EQ(lines()[0], "info 开始批量清理广告: 1 个目标目录，1 个关键词");
    EXPECT_TRUE(drive_.entry(kUk, "/x/keep.txt"));
    // With no usable keyword left the run matches nothing and ends as a success, not as an error.
    ASSERT_TRUE(clean({"/x"}, {" "}, false));
    EXPECT_EQ(lines().back(), "success 批量清理广告完成（无匹配项）");
    EXPECT_TRUE(drive_.entry(kUk, "/x/keep.txt"));
}

TEST_F(CleanAdsTest, ADeleteTaskThatNeverEndsIsGivenUpAfter120Queries) {
    drive_.add_file(kUk, "/x/ad.txt");
    // Far more running answers than the run will ask for, so the task does not end within the
    // test.
    drive_.set_task_running_queries(1 << 30);
    auto started = clock_->now();
    // Giving up counts the item as failed.
    EXPECT_EQ(clean({"/x"}, {"ad"}, false).error().text(), "有失败项: 成功 0，失败 1，跳过 0");
    EXPECT_EQ(drive_.requests_to("/share/taskquery").size(), 120u);
    EXPECT_EQ(clock_->now() - started, std::chrono::seconds(240));  // 120 pauses of 2 s
    auto all = lines();
    // The reason stands in the line before the summary and names the task and the number of
    // queries made.
    EXPECT_EQ(all[all.size() - 2], "error 删除任务执行失败: 轮询超时: taskid=5000 (120 次)");
    EXPECT_EQ(all.back(), "error 批量清理广告结束，有失败项: 成功 0，失败 1，跳过 0");
}

TEST_F(CleanAdsTest, AFailedDeleteTaskNamesItsAnswer) {
    drive_.add_file(kUk, "/x/ad.txt");
    // The query itself succeeds with errno 0; the failure lies in the status and in task_errno, so
    // checking errno alone would miss it.
    drive_.script({.path = "/share/taskquery",
                   .body = R"({"errno":0,"status":"failed","progress":0,"task_errno":-9,"list":[{"error_code":-9,"from":"/x/ad.txt"}]})"});
    ASSERT_FALSE(clean({"/x"}, {"ad"}, false));
    // The reason prints the whole answer. Fields that the drive left out still appear: "to" as an
    // empty string and the two metadata fields as None.
    EXPECT_TRUE(has_line(
        R"(error 删除任务执行失败: 任务执行失败: TaskStatusResponse { errno: 0, status: "failed", progress: 0, task_errno: -9, list: [TaskListItem { error_code: -9, from: "/x/ad.txt", to: "", from_meta: None, to_meta: None }] })"));
}

TEST_F(CleanAdsTest, AnExpiredSessionEndsTheRunWithOneEvent) {
    struct Case {
        // Each case expires the session at a later step: expansion, scan, delete, task query. The
        // two listings differ in page size, and the "&" after 100 keeps that prefix from matching
        // 1000 as well.
        std::string path;
        std::string query_prefix;
        std::size_t deletes;
    } cases[] = {{"/api/list", "dir=%2Fx&order=time&desc=1&num=1000", 0},
                 {"/api/list", "dir=%2Fx&order=time&desc=1&num=100&", 0},
                 {"/api/filemanager", "", 1},
                 {"/share/taskquery", "", 1}};
    drive_.add_file(kUk, "/x/ad.txt");
    // A started task is still running at its first query, so the run has to poll and can meet the
    // expiry there.
    drive_.set_task_running_queries(1);
    for (const auto& c : cases) {
        drive_.clear_requests();
        (void)events();
        drive_.script({.path = c.path, .query_prefix = c.query_prefix, .errno_value = -6});
        // Recursion is needed for the first case, as the expansion listing is otherwise not sent.
        auto result = clean({"/x"}, {"ad"}, true);
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error().text(), "账户会话已过期，请重新登录");
        EXPECT_EQ(drive_.requests_to("/api/filemanager").size(), c.deletes) << c.query_prefix;
        EXPECT_EQ(payloads_named(events(), "baidu-session-expired").size(), 1u) << c.path;
    }
    EXPECT_TRUE(drive_.entry(kUk, "/x/ad.txt"));
}

TEST_F(CleanAdsTest, AStopDuringARetryPauseSendsNothingMore) {
    drive_.add_file(kUk, "/x/ad.txt");
    // The refusal repeats without limit, so the run stays in its first retry pause until it is
    // stopped, and a further attempt would raise the request count.
    drive_.script({.path = "/api/filemanager", .times = -1, .errno_value = -62});
    auto [result, took] = stop_while_asleep([&] { return clean({"/x"}, {"ad"}, false); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "任务已取消");
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_EQ(drive_.requests_to("/api/filemanager").size(), 1u);
    EXPECT_EQ(lines().back(), "warning 任务已取消");
}

TEST_F(CleanAdsTest, AStopWhileADeleteTaskIsPolledEndsTheRun) {
    drive_.add_file(kUk, "/x/ad.txt");
    drive_.add_file(kUk, "/x/ad2.txt");
    drive_.set_task_running_queries(1 << 30);
    // One path per delete turns the two matches into two requests, so the count at the end can
    // show that the second was held back.
    set_batch_size(1);
    auto [result, took] = stop_while_asleep([&] { return clean({"/x"}, {"ad"}, false); });
    ASSERT_FALSE(result);
    // The message differs from a plain cancel: the drive has already accepted the delete, and the
    // stop ends the waiting but not the deletion.
    EXPECT_EQ(result.error().text(), "已停止等待，任务仍在网盘中进行") << "the drive goes on deleting";
    EXPECT_EQ(lines().back(), "warning 已停止等待，任务仍在网盘中进行");
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_EQ(drive_.requests_to("/api/filemanager").size(), 1u);
}

}  // namespace

namespace {

// A scan lists what a run would delete and changes nothing; a run given what
// the user saw deletes only that, as far as it is still found.
class CleanAdsConfirmedTest : public CleanAdsTest {
protected:
    // A scan takes no task id, unlike execute(), and returns the matches to the caller.
    batch::RunResult<batch::CleanAdsScan> scan(std::vector<std::string> targets, std::vector<std::string> keywords,
                                               bool recursive) {
        return clean_->scan(window_, account_, {std::move(targets), std::move(keywords), recursive}, token_);
    }
    batch::RunResult<void> clean_confirmed(std::vector<std::string> targets, std::vector<std::string> keywords,
                                           std::vector<std::string> confirmed) {
        batch::CleanAdsRequest request{std::move(targets), std::move(keywords), false};
        // A list that is set but empty still restricts the run, here to nothing, so it must not be
        // treated like a request without a confirmation.
        request.confirmed_paths = std::move(confirmed);
        return clean_->execute(window_, "t1", account_, request, token_);
    }
};

TEST_F(CleanAdsConfirmedTest, AScanListsTheMatchesAndDeletesNothing) {
    drive_.add_file(kUk, "/x/广告1.txt");
    drive_.add_file(kUk, "/x/广告/b.txt");
    drive_.add_file(kUk, "/x/sub/广告2.txt");
    drive_.add_file(kUk, "/x/keep.txt");
    (void)events();
    auto found = scan({"/x"}, {"广告", " "}, true);
    ASSERT_TRUE(found) << found.error().text();
    auto paths = paths_of(found->matches);
    // Sorted so that the comparison does not depend on the scan order; the folder then comes
    // before the file whose path starts with the same characters.
    std::sort(paths.begin(), paths.end());
    // The folder stands for what it holds.
    EXPECT_EQ(paths, (Lines{"/x/sub/广告2.txt", "/x/广告", "/x/广告1.txt"}));
    // /x, /x/sub and /x/广告: the matched folder is listed too, although it is reported as a single
    // match.
    EXPECT_EQ(found->scanned_folders, 3u);
    EXPECT_EQ(found->failed_folders, 0u);
    EXPECT_TRUE(drive_.requests_to("/api/filemanager").empty());
    EXPECT_TRUE(drive_.entry(kUk, "/x/广告/b.txt"));
    // No task: no task lines, no progress, nothing stored.
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(lines().empty());
}

TEST_F(CleanAdsConfirmedTest, AScanOfAFolderThatCannotBeListedFailsWithItsReason) {
    // The one target cannot be listed, so the scan returns an error; an empty result would look
    // like a folder without matches.
    drive_.script({.path = "/api/list", .errno_value = -9});
    auto found = scan({"/没有"}, {"广告"}, true);
    ASSERT_FALSE(found);
    EXPECT_THAT(found.error().text(), ::testing::HasSubstr("/没有"));
}

TEST_F(CleanAdsConfirmedTest, ARunDeletesOnlyTheConfirmedMatchesThatAreStillThere) {
    drive_.add_file(kUk, "/x/ad1.txt");
    drive_.add_file(kUk, "/x/ad2.txt");
    auto found = scan({"/x"}, {"ad"}, false);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->matches.size(), 2u);
    // Between the scan and the confirmation: one match goes, a new one comes.
    drive_.remove(kUk, "/x/ad2.txt");
    drive_.add_file(kUk, "/x/ad3.txt");
    auto confirmed = paths_of(found->matches);
    confirmed.push_back("/elsewhere/ad9.txt");  // never part of this clean-up's matches
    // Confirmed are ad1, ad2 and ad9, and the run now finds ad1 and ad3. What is on both sides is
    // deleted, so ad1 goes alone.
    ASSERT_TRUE(clean_confirmed({"/x"}, {"ad"}, confirmed));
    ASSERT_EQ(filelists().size(), 1u);
    EXPECT_EQ(filelists()[0], nlohmann::ordered_json({"/x/ad1.txt"}));
    EXPECT_TRUE(drive_.entry(kUk, "/x/ad3.txt"));
    // A match the user has not seen gets a warning, while a confirmed path that is no longer found
    // gets just an info line.
    EXPECT_TRUE(has_line("warning 确认后新出现的匹配项，未删除: /x/ad3.txt"));
    EXPECT_TRUE(has_line("info 已不存在或不再匹配，跳过: /x/ad2.txt"));
    EXPECT_TRUE(has_line("info 已不存在或不再匹配，跳过: /elsewhere/ad9.txt"));
    EXPECT_TRUE(has_line("info 扫描完成: 共 1 个匹配项（待删除）"));
    auto progress = payloads_named(events(), "batch-progress-t1");
    ASSERT_FALSE(progress.empty());
    // The totals count what this run found: ad1 deleted and ad3 skipped make 2. The two confirmed
    // paths that were not found are logged but not counted.
    EXPECT_THAT(progress.back(), ::testing::HasSubstr(R"("total":2,"total_files":2,)"));
    EXPECT_THAT(progress.back(), ::testing::HasSubstr(R"("success":1,"errors":0,"skipped":1,)"));
}

TEST_F(CleanAdsConfirmedTest, AnEmptyConfirmationDeletesNothing) {
    drive_.add_file(kUk, "/x/ad1.txt");
    // The match exists and the keyword fits, so the empty confirmation is what holds the deletion
    // back, and the run still ends as a success.
    ASSERT_TRUE(clean_confirmed({"/x"}, {"ad"}, {}));
    EXPECT_TRUE(drive_.requests_to("/api/filemanager").empty());
    EXPECT_TRUE(drive_.entry(kUk, "/x/ad1.txt"));
}

}  // namespace
