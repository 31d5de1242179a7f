// Sync runs against the fake drive over loopback, on the fake clock: what a
// run saves, skips and deletes, what it leaves alone, and how it ends.

#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "baidu_sync/executor/baidu_sync_executor.h"
#include "baidu_sync/executor/sync_paths.h"
#include "baidu_sync/executor/transfer.h"
#include "baidu_sync/sync_db.h"
#include "run_frame/task_history.h"
#include "db/connection.h"
#include "fakes/fake_drive.h"
#include "pacing/rate_limiter.h"
#include "file_api/drive_error.h"
#include "sync_run_fixture.h"

namespace vextral::testing {
namespace {

// Runs whole syncs and judges them from several sides: the outcome handed back, the run row and
// file records in the store, and the requests the fake drive received. A test lays out the
// sharer's and the user's folders, adds any scripted refusals, makes a task and then calls run, so
// the drive's state has to be complete before that call. Request counts build up until
// clear_requests, which matters wherever one test runs twice. The two plain tests at the end need
// no drive and call the executor's decision helpers directly.
class SyncExecutor : public SyncRunFixture {
protected:
    // Counts requests sent, not files gone, so it also shows a deletion the drive has not carried
    // out yet.
    std::size_t deletes() const { return drive.requests_to("/api/filemanager").size(); }
};

TEST_F(SyncExecutor, FirstRunSavesTheTreeAndTheSecondFindsNothingToDo) {
    drive.add_file(kSharer, kSource + "/第1集.mp4", 10, "md5-1");
    drive.add_file(kSharer, kSource + "/第2集.mp4", 20, "md5-2");
    drive.add_file(kSharer, kSource + "/花絮/幕后.mp4", 5, "md5-3");
    drive.add_folder(kSharer, kSource + "/空目录");
    auto id = make_task(true);

    auto first = run(id);
    ASSERT_TRUE(first) << first.error();
    // The empty folder is created in the target but not counted: four entries were added at the
    // source, three of them files.
    EXPECT_EQ(first->files_new, 3);
    EXPECT_EQ(first->files_failed, 0);
    EXPECT_TRUE(present(kRoot + "/第1集.mp4"));
    EXPECT_TRUE(present(kRoot + "/花絮/幕后.mp4"));
    EXPECT_TRUE(present(kRoot + "/空目录"));
    auto row = last_run(id);
    EXPECT_EQ(row.status, "success");
    EXPECT_GT(row.api_calls_count.value_or(0), 0);
    EXPECT_EQ(store->list_file_records(row.id).value().size(), 3u);
    EXPECT_EQ(task(id).total_runs, 1);

    // Without this the first run's transfer requests would still be counted, and the check below
    // that nothing was transferred would fail.
    drive.clear_requests();
    auto second = run(id);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->files_new, 0);
    EXPECT_EQ(second->files_skipped, 3);
    EXPECT_EQ(second->files_deleted, 0);
    EXPECT_EQ(deletes(), 0u);
    EXPECT_TRUE(drive.requests_to("/share/transfer").empty());
}

TEST_F(SyncExecutor, MirrorDeletesOnlyWhatNothingAccountsFor) {
    drive.add_file(kSharer, kSource + "/a.mp4", 10, "md5-a");
    drive.add_file(kSharer, kSource + "/Readme.TXT", 1, "md5-r");
    drive.add_file(kSharer, kSource + "/skip.nfo", 1, "md5-n");
    drive.add_file(kSharer, kSource + "/深/层/b.mp4", 1, "md5-b");
    // Already in the target: the same content under another name, a
    // case-only variant, an excluded file, and one orphan in each folder.
    drive.add_file(kUser, kRoot + "/旧名字.mp4", 10, "md5-a");
    // Differs from the source's Readme.TXT in both case and content, so neither an equal md5 nor
    // an exact name accounts for it; only a comparison that ignores case keeps it from being
    // deleted.
    drive.add_file(kUser, kRoot + "/readme.txt", 1, "other");
    drive.add_file(kUser, kRoot + "/skip.nfo", 1, "old-n");
    drive.add_file(kUser, kRoot + "/孤儿.mp4", 1, "orphan");
    drive.add_file(kUser, kRoot + "/深/层/孤儿2.mp4", 1, "orphan2");
    // Sits beside the task's root folder rather than in it, so the mirror must not treat it as an
    // orphan.
    drive.add_file(kUser, kTarget + "/别的任务.mp4", 1, "elsewhere");
    // The rule takes skip.nfo out of the sync, and the target's copy has other content. It must
    // survive all the same: being excluded is not the same as being gone from the source.
    auto id = make_task(true, R"([{"id":"r1","enabled":true,"rule_type":"exclude","target":"file","match_mode":"glob","pattern":"*.nfo"}])");

    auto outcome = run(id);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->files_deleted, 2);
    // Deletions run as drive tasks the run does not wait for: what was sent is what counts.
    std::vector<std::string> sent;
    for (const auto& request : drive.requests_to("/api/filemanager")) sent.push_back(request.body);
    ASSERT_EQ(sent.size(), 2u);
    // The bodies are percent-encoded, so each Chinese character appears as its three UTF-8 bytes:
    // 孤 is E5 AD A4 and 儿 is E5 84 BF. The digit 2 stays plain, which keeps the two patterns
    // apart. The order is checked too: the orphan in the deeper folder goes first.
    EXPECT_NE(sent[0].find("%E5%AD%A4%E5%84%BF2.mp4"), std::string::npos) << sent[0];  // 孤儿2.mp4
    EXPECT_NE(sent[1].find("%E5%AD%A4%E5%84%BF.mp4"), std::string::npos) << sent[1];   // 孤儿.mp4
    for (const auto& kept : {kRoot + "/旧名字.mp4", kRoot + "/skip.nfo", kRoot + "/深/层/b.mp4", kTarget + "/别的任务.mp4"}) {
        EXPECT_TRUE(present(kept)) << kept;
    }
    // The drive holds one of two names that differ only in case: the source's
    // file was saved over the case-only variant, and no deletion touched it.
    EXPECT_TRUE(present(kRoot + "/Readme.TXT") || present(kRoot + "/readme.txt"));
    auto records = store->list_file_records(last_run(id).id).value();
    auto deleted = std::count_if(records.begin(), records.end(), [](const auto& r) { return r.status == "deleted"; });
    EXPECT_EQ(deleted, 2);
}

TEST_F(SyncExecutor, AnUntrustworthySourceListingDeletesNothing) {
    drive.add_file(kSharer, kSource + "/a.mp4", 10, "md5-a");
    // The escape ends at the n, which is no hex digit, so the name holds the single control byte
    // 0x01. Such a name is refused and counted as failed, and that one failure is enough to hold
    // back the deletion of the orphan below.
    drive.add_file(kSharer, kSource + "/bad\x01name.mp4", 10, "md5-x");
    drive.add_file(kUser, kRoot + "/孤儿.mp4", 1, "orphan");
    auto id = make_task(true);

    auto outcome = run(id);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->files_new, 1);
    EXPECT_EQ(outcome->files_failed, 1);
    EXPECT_EQ(outcome->files_deleted, 0);
    EXPECT_TRUE(present(kRoot + "/孤儿.mp4"));
    EXPECT_EQ(last_run(id).status, "partial");
}

TEST_F(SyncExecutor, AFolderOfManyPagesIsReadWhole) {
    for (int i = 0; i < 250; ++i) drive.add_file(kSharer, fmt::format("{}/f{:03}.bin", kSource, i), 1, fmt::format("m{}", i));
    // The first 150 names and md5s equal the source's, leaving 250 - 150 = 100 to save. A target
    // listing cut short would raise that number; a source listing cut off at 100 would make f100
    // to f149 look like orphans.
    for (int i = 0; i < 150; ++i) drive.add_file(kUser, fmt::format("{}/f{:03}.bin", kRoot, i), 1, fmt::format("m{}", i));
    auto id = make_task(true);
    auto outcome = run(id);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->files_new, 100);
    EXPECT_EQ(outcome->files_deleted, 0);
    EXPECT_EQ(deletes(), 0u);
    EXPECT_TRUE(present(kRoot + "/f249.bin"));
}

TEST_F(SyncExecutor, AFailingListingEndsTheRunBeforeAnyWrite) {
    for (int i = 0; i < 250; ++i) drive.add_file(kSharer, fmt::format("{}/f{:03}.bin", kSource, i), 1, fmt::format("m{}", i));
    drive.add_file(kUser, kRoot + "/孤儿.mp4", 1, "orphan");
    // Only the third page fails, so the run already holds part of the listing when the error
    // arrives. It must not act on that part, neither saving the files read so far nor deleting the
    // orphan.
    drive.script({.path = "/share/list", .query_param = "page=3", .times = -1, .errno_value = 2});
    auto id = make_task(true);
    auto outcome = run(id);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(last_run(id).status, "failed");
    EXPECT_TRUE(drive.requests_to("/share/transfer").empty());
    EXPECT_TRUE(drive.requests_to("/api/create").empty());
    EXPECT_EQ(deletes(), 0u);
}

TEST_F(SyncExecutor, AnExpiredSessionFailsTheRunWithItsText) {
    drive.script({.path = "/api/gettemplatevariable", .times = -1, .errno_value = -6});
    auto id = make_task(false);
    auto outcome = run(id);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), std::string(file_api::kSessionExpiredError));
    auto row = last_run(id);
    EXPECT_EQ(row.status, "failed");
    EXPECT_EQ(row.error_message, std::string(file_api::kSessionExpiredError));
}

TEST_F(SyncExecutor, AStopDuringAListingEndsTheRunCancelledAtOnce) {
    drive.add_file(kSharer, kSource + "/a.mp4", 10, "md5-a");
    drive.script({.path = "/api/list", .times = -1, .stall = true});
    auto id = make_task(true);
    runtime::CancellationToken token;
    // Cancels only after a listing request has reached the drive, so the stop falls inside the
    // stalled call and not before the run has begun.
    std::thread stopper([&] {
        while (drive.requests_to("/api/list").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        token.cancel();
    });
    auto started = std::chrono::steady_clock::now();
    auto outcome = run(id, token);
    // Joined before the first ASSERT, which returns from the test on failure; destroying a thread
    // that is still joinable would terminate the whole program.
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Released only after the time was taken, so the run must have ended while its listing was
    // still unanswered.
    drive.release_stalled();
    ASSERT_FALSE(outcome);
    auto row = last_run(id);
    EXPECT_EQ(row.status, "cancelled");
    EXPECT_EQ(row.error_message, "任务已取消");
    EXPECT_TRUE(drive.requests_to("/share/transfer").empty());
}

TEST_F(SyncExecutor, FriendAndGroupFoldersAreSavedPageByPage) {
    for (int i = 0; i < 5; ++i) drive.add_file(kSharer, fmt::format("{}/f{}.mp4", kSource, i), 1, fmt::format("m{}", i));
    drive.add_file(kSharer, kSource + "/子目录/g.mp4", 1, "mg");
    for (const std::string type : {"friend", "group"}) {
        // Each type gets its own target folder; in a shared one the second run would find the
        // first run's files and save nothing new.
        auto id = make_social_task(type, kTarget + "/" + type);
        sql("UPDATE baidu_sync_tasks SET page_size = 2 WHERE id = '" + id + "'");  // three pages for five files
        drive.clear_requests();
        auto outcome = run(id);
        ASSERT_TRUE(outcome) << type << ": " << outcome.error();
        EXPECT_EQ(outcome->files_new, 6) << type;
        EXPECT_TRUE(present(kTarget + "/" + type + "/剧集/f4.mp4")) << type;
        EXPECT_TRUE(present(kTarget + "/" + type + "/剧集/子目录/g.mp4")) << type;
        // The top folder holds six entries, five files and one subfolder, which makes three pages
        // of two; the subfolder needs at least one more, hence four.
        EXPECT_GE(drive.requests_to("/mbox/msg/shareinfo").size(), 4u) << type;
    }
}

TEST(SyncTransferStops, TheRefusalsThatEndEveryLaterTransfer) {
    struct Row {
        std::int32_t errno_code;
        std::string_view message;
        bool stops;
    };
    // Code 12 does not settle the matter alone: its message decides, so the file-count and
    // free-space texts stop later transfers while the one about going too fast does not. The other
    // codes are judged here with an empty message.
    for (const auto& row : std::vector<Row>{{-10, "", true},
                                            {-19, "", true},
                                            {130, "", true},
                                            {12, "转存文件数超限", true},
                                            {12, "剩余空间不足", true},
                                            {12, "转存太快", false},
                                            {-62, "", false},
                                            {2, "", false}}) {
        EXPECT_EQ(baidu_sync::executor::stops_transfers(row.errno_code, row.message), row.stops) << row.errno_code;
    }
}

TEST(SyncPaths, NamesFromOutsideThatMayNotBecomePaths) {
    using baidu_sync::executor::is_clean_item_path;
    using baidu_sync::executor::is_safe_name;
    using baidu_sync::executor::lies_strictly_below;
    // Empty names, the two dot names, a slash and control characters are refused; spaces, brackets
    // and non-ASCII letters pass.
    for (std::string_view bad : {"", ".", "..", "a/b", "a\x01", "tab\t"}) EXPECT_FALSE(is_safe_name(bad)) << bad;
    EXPECT_TRUE(is_safe_name("第1集 (final).mp4"));
    // The path's last part must equal the given name, and no part may be empty or "..".
    EXPECT_TRUE(is_clean_item_path("/a/b/c.txt", "c.txt"));
    EXPECT_FALSE(is_clean_item_path("/a/../c.txt", "c.txt"));
    EXPECT_FALSE(is_clean_item_path("/a//c.txt", "c.txt"));
    EXPECT_FALSE(is_clean_item_path("/a/b/d.txt", "c.txt"));
    // A trailing slash on the folder makes no difference. The match must end at a slash, so 电影2 is
    // not below 电影, a folder is not below itself, and nothing counts as below the root.
    EXPECT_TRUE(lies_strictly_below("/备份/电影/a", "/备份/电影/"));
    EXPECT_FALSE(lies_strictly_below("/备份/电影", "/备份/电影"));
    EXPECT_FALSE(lies_strictly_below("/备份/电影2/a", "/备份/电影"));
    EXPECT_FALSE(lies_strictly_below("/a", "/"));
}

}  // namespace
}  // namespace vextral::testing
