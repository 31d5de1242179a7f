// The drive behaviour table of the batch runs, met by the sync executor on
// the fake drive: a source listing capped with has_more, a source page that
// comes again, a transfer refused for rate four times, a transfer whose
// answer is lost after the drive saved it, a status query cut off once and a
// stop during a listing. (An expiry at every call site is its own table in
// SyncCallSites.)

#include <gtest/gtest.h>

#include "baidu_sync/sync_run_fixture.h"

namespace vextral::testing {
namespace {

using namespace std::chrono_literals;

class SyncRunBehaviour : public SyncRunFixture {
protected:
    // A full-sync task of five files, with a stray file in its target that a
    // mirror deletion would remove.
    std::string five_files_and_a_stray() {
        add_files(kSource, 5);
        drive.add_file(kUser, kRoot + "/stray.bin", 1, "stray");
        return make_task(true);
    }
    int saved() const {
        int n = 0;
        for (int i = 0; i < 5; ++i) n += present(fmt::format("{}/f{:03}.bin", kRoot, i)) ? 1 : 0;
        return n;
    }
};

TEST_F(SyncRunBehaviour, ASourceListingCappedWithHasMoreFindsEveryFile) {
    auto id = five_files_and_a_stray();
    drive.set_page_cap("/share/list", 2);
    auto outcome = run(id);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->files_new, 5);
    EXPECT_EQ(saved(), 5);
}

TEST_F(SyncRunBehaviour, ARepeatedSourcePageIsBoundedAndDeletesNothing) {
    auto id = five_files_and_a_stray();
    // The share's identity page passes; every later page is the same full page.
    drive.script({.path = "/share/list",
                  .times = -1,
                  .skip = 1,
                  .body = R"({"errno":0,"share_id":1,"uk":99,"title":"x","has_more":1,"list":[)"
                          R"({"fs_id":"9001","server_filename":"zz1","isdir":"0","path":"/分享/剧集/zz1","size":"1","md5":"z1"},)"
                          R"({"fs_id":"9002","server_filename":"zz2","isdir":"0","path":"/分享/剧集/zz2","size":"1","md5":"z2"}]})"});
    (void)run(id);
    EXPECT_LE(drive.requests_to("/share/list").size(), 3u) << "the identity page and two pages of the walk";
    EXPECT_TRUE(present(kRoot + "/stray.bin")) << "a partial source never deletes";
    EXPECT_TRUE(drive.requests_to("/api/filemanager").empty());
}

// A target listing whose list comes as {} is no empty folder: the files are
// not saved into a folder nobody could read, and nothing is deleted.
TEST_F(SyncRunBehaviour, ATargetListingWhoseListIsNoArraySavesAndDeletesNothing) {
    auto id = five_files_and_a_stray();
    drive.script({.path = "/api/list", .times = -1, .body = R"({"errno":0,"list":{}})"});
    (void)run(id);
    EXPECT_TRUE(drive.requests_to("/share/transfer").empty());
    EXPECT_EQ(last_run(id).files_failed, 5);
    EXPECT_TRUE(present(kRoot + "/stray.bin"));
    EXPECT_TRUE(has_line(log_lines(id), "网盘返回了无法识别的应答（文件列表格式异常）"));
}

TEST_F(SyncRunBehaviour, ATransferRefusedForRateFourTimesFailsItsFilesAndDeletesNothing) {
    auto id = five_files_and_a_stray();
    drive.script({.path = "/share/transfer", .times = 4, .errno_value = -62});
    auto outcome = run(id);
    EXPECT_EQ(drive.requests_to("/share/transfer").size(), 4u) << "the first and three retries";
    auto done = last_run(id);
    EXPECT_NE(done.status, "success");
    EXPECT_EQ(done.files_failed, 5);
    EXPECT_TRUE(present(kRoot + "/stray.bin")) << "a run with a failed transfer deletes nothing";
}

TEST_F(SyncRunBehaviour, ATransferWhoseAnswerWasLostIsNeverSentTwice) {
    auto id = five_files_and_a_stray();
    drive.script({.path = "/share/transfer", .times = 1, .lose_answer = true});
    (void)run(id);
    EXPECT_EQ(drive.requests_to("/share/transfer").size(), 1u);
    EXPECT_EQ(saved(), 5) << "the drive saved them once";
    // The check found each file by its content: every save is confirmed, so
    // the mirror deletes the stray.
    EXPECT_EQ(last_run(id).files_new, 5);
    EXPECT_EQ(last_run(id).files_unconfirmed, 0);
    EXPECT_FALSE(present(kRoot + "/stray.bin"));
}

// The save's answer is lost and the folder cannot be read to check it: the
// files are unconfirmed, nothing is deleted, and the next run settles them by
// what the target holds.
TEST_F(SyncRunBehaviour, ATransferNoCheckCanSettleIsUnconfirmedUntilTheNextRun) {
    auto id = five_files_and_a_stray();
    drive.script({.path = "/share/transfer",
                  .times = 1,
                  .drop_after_acting = true,
                  .before_answer = [&] { drive.script({.path = "/api/list", .times = -1, .errno_value = 2}); }});
    (void)run(id);
    EXPECT_EQ(drive.requests_to("/share/transfer").size(), 1u);
    EXPECT_EQ(saved(), 5) << "the drive saved them once";
    auto first = last_run(id);
    EXPECT_EQ(first.status, "partial");
    EXPECT_EQ(first.files_new, 0);
    EXPECT_EQ(first.files_failed, 0);
    EXPECT_EQ(first.files_unconfirmed, 5);
    EXPECT_TRUE(present(kRoot + "/stray.bin")) << "an unconfirmed save deletes nothing";
    for (const auto& record : records_of(first.id)) {
        if (record.operation_type != "transfer") continue;
        EXPECT_EQ(record.status, "unconfirmed") << *record.target_path;
        EXPECT_EQ(record.error_message, "提交后未收到应答，无法确认网盘是否已完成");
    }
    auto lines = log_lines(id);
    EXPECT_TRUE(has_line(lines, "warning 提交后未收到应答，无法确认网盘是否已完成: ")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has_line(lines, "，未确认 5 个")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has_line(lines, "warning 有提交未确认，本次未执行镜像删除"));

    drive.clear_scripts();
    drive.clear_requests();
    clock->advance(std::chrono::minutes(1));  // the newest row is the next run's
    (void)run(id);
    EXPECT_TRUE(drive.requests_to("/share/transfer").empty()) << "the files are there: nothing to save again";
    auto earlier = store->list_execution_logs(id, 2).value().at(1);
    EXPECT_EQ(earlier.id, first.id);
    EXPECT_EQ(earlier.files_unconfirmed, 0);
    EXPECT_EQ(earlier.files_new, 5);
    for (const auto& record : records_of(first.id)) {
        if (record.operation_type == "transfer") {
            EXPECT_EQ(record.status, "success") << *record.target_path;
        }
    }
    EXPECT_TRUE(has_line(log_lines(id), "info 已核对上次未确认的 5 项：已完成 5，未完成 0"));
}

// The sync's writes met as the batch runs meet them: the drive acts on the
// request, then drops the kept-alive connection before any byte of the
// answer. Each attempt is one request on a connection of its own, and the
// run's check decides: a save found in the folder by its content is saved
// (and the mirror may delete); a folder that is there already is taken as made.
struct LostSyncWrite {
    std::string name;
    std::string endpoint;
    bool target_exists;    // the target folder is there before the run
    std::size_t requests;  // to the endpoint in the whole run
    bool run_succeeds;
};

class SyncLostWrite : public SyncRunBehaviour, public ::testing::WithParamInterface<LostSyncWrite> {};

TEST_P(SyncLostWrite, GoesOutOncePerAttemptAndIsSettledByTheCheck) {
    const auto& c = GetParam();
    add_files(kSource, 5);
    if (c.target_exists) drive.add_file(kUser, kRoot + "/stray.bin", 1, "stray");
    auto id = make_task(true);
    drive.script({.path = c.endpoint, .times = 1, .drop_after_acting = true});
    (void)run(id);
    auto sent = drive.requests_to(c.endpoint);
    EXPECT_EQ(sent.size(), c.requests);
    for (const auto& request : sent) EXPECT_EQ(request.connection_turn, 0) << "a connection of its own";
    EXPECT_EQ(saved(), 5) << "saved once";
    EXPECT_EQ(drive.children(kUser, kRoot).size(), 5u) << "no second copy";
    EXPECT_EQ(drive.children(kUser, "/我的资源").size(), 1u) << "no second folder";
    auto done = last_run(id);
    EXPECT_EQ(done.status == "success", c.run_succeeds) << done.status;
    EXPECT_EQ(done.files_new, 5);
    EXPECT_EQ(done.files_unconfirmed, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryWriteKind, SyncLostWrite,
                         ::testing::Values(LostSyncWrite{"sync_transfer", "/share/transfer", true, 1, true},
                                           // The folders down to the target, the first sent again by its check.
                                           LostSyncWrite{"folder_creation", "/api/create", false, 4, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SyncRunBehaviour, AStatusQueryCutOffOnceIsAskedAgain) {
    auto id = five_files_and_a_stray();
    drive.set_transfer_task_threshold(1);
    drive.set_task_running_queries(1);
    drive.script({.path = "/share/taskquery", .times = 1, .cut_body = true});
    auto outcome = run(id);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->files_new, 5);
    EXPECT_EQ(saved(), 5);
}

TEST_F(SyncRunBehaviour, AStopDuringAListingEndsTheRunWithinASecond) {
    auto id = five_files_and_a_stray();
    drive.script({.path = "/share/list", .times = -1, .skip = 1, .stall = true});
    auto [outcome, took] = run_and_stop(id, [&] { return drive.requests_to("/share/list").size() >= 2; });
    drive.release_stalled();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "任务已取消");
    EXPECT_LT(took, 1s);
    EXPECT_TRUE(present(kRoot + "/stray.bin"));
}

}  // namespace
}  // namespace vextral::testing
