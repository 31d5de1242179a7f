// Writes of a sync run whose end the run cannot see: a stop while the drive
// still deletes or saves leaves them unconfirmed, neither done nor failed, and
// the next run settles them by what the target holds. A friend's or a group's
// transfer answered with a drive task is booked by the task's end. The mirror's
// summary counts files and folders apart.

#include <functional>

#include "sync_run_fixture.h"

namespace vextral::testing {
namespace {

using namespace std::chrono_literals;

class SyncUnconfirmed : public SyncRunFixture {
protected:
    // Runs a minute apart, so that the newest row is the last run's.
    std::expected<baidu_sync::SyncRunOutcome, std::string> run_later(const std::string& id) {
        clock->advance(std::chrono::minutes(1));
        return run(id);
    }
    std::pair<std::expected<baidu_sync::SyncRunOutcome, std::string>, std::chrono::milliseconds> stop_later(
        const std::string& id, std::function<bool()> sent) {
        clock->advance(std::chrono::minutes(1));
        return run_and_stop(id, std::move(sent));
    }
    // A mirror task run once; then the sharer removes one file and a folder,
    // which the next run deletes from the target.
    std::string mirror_with_a_file_and_a_folder_gone() {
        add_files(kSource, 2);
        drive.add_file(kSharer, kSource + "/旧/x.bin", 1, "x");
        auto id = make_task(true);
        auto first = run(id);
        EXPECT_TRUE(first) << first.error();
        EXPECT_TRUE(present(kRoot + "/旧/x.bin"));
        drive.remove(kSharer, kSource + "/f001.bin");
        drive.remove(kSharer, kSource + "/旧");
        return id;
    }
    std::vector<baidu_sync::SyncFileRecord> records_of_kind(const std::string& execution_id, const std::string& kind) {
        auto all = records_of(execution_id);
        std::erase_if(all, [&](const auto& r) { return r.operation_type != kind; });
        return all;
    }
};

TEST_F(SyncUnconfirmed, TheMirrorSummaryCountsFilesAndFoldersApart) {
    auto id = mirror_with_a_file_and_a_folder_gone();
    auto outcome = run_later(id);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(last_run(id).files_deleted, 2);
    auto lines = log_lines(id);
    EXPECT_TRUE(has_line(lines, "warning 镜像模式：源中已不存在，删除 2 项：1 个文件，1 个目录"))
        << ::testing::PrintToString(lines);
    EXPECT_FALSE(has_line(lines, "个源中不存在的文件"));
}

// The drive takes the deletion, and the stop comes while its task runs (the
// paths are gone at once): they are booked unconfirmed, not failed, and the
// next run finds them gone and books them deleted in the run that sent them.
TEST_F(SyncUnconfirmed, AStopDuringAMirrorDeletionsWaitLeavesItsPathsForTheNextRunToSettle) {
    auto id = mirror_with_a_file_and_a_folder_gone();
    drive.script({.path = "/share/taskquery", .times = -1, .stall = true});
    auto [outcome, took] = stop_later(id, [&] { return !drive.requests_to("/share/taskquery").empty(); });
    drive.release_stalled();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "已停止等待，任务仍在网盘中进行");
    EXPECT_LT(took, 1s);
    EXPECT_EQ(drive.requests_to("/api/filemanager").size(), 1u);
    EXPECT_FALSE(present(kRoot + "/f001.bin")) << "the drive deleted it";
    auto stopped = last_run(id);
    EXPECT_EQ(stopped.status, "cancelled");
    EXPECT_EQ(stopped.error_message, "已停止等待，任务仍在网盘中进行");
    EXPECT_EQ(stopped.files_deleted, 0);
    EXPECT_EQ(stopped.files_unconfirmed, 2);
    auto deletions = records_of_kind(stopped.id, "delete");
    ASSERT_EQ(deletions.size(), 2u);
    for (const auto& record : deletions) {
        EXPECT_EQ(record.status, "unconfirmed") << *record.target_path;
        EXPECT_EQ(record.error_message, "已停止等待，任务仍在网盘中进行");
    }
    auto lines = log_lines(id);
    EXPECT_TRUE(has_line(lines, "warning 镜像删除未确认 文件: " + kRoot + "/f001.bin (已停止等待，任务仍在网盘中进行)"))
        << ::testing::PrintToString(lines);
    EXPECT_FALSE(has_line(lines, "镜像删除失败"));

    drive.clear_scripts();
    drive.clear_requests();
    auto next = run_later(id);
    ASSERT_TRUE(next) << next.error();
    EXPECT_TRUE(drive.requests_to("/api/filemanager").empty()) << "nothing left to delete";
    auto settled = store->list_execution_logs(id, 2).value().at(1);
    EXPECT_EQ(settled.id, stopped.id);
    EXPECT_EQ(settled.files_unconfirmed, 0);
    EXPECT_EQ(settled.files_deleted, 2);
    for (const auto& record : records_of_kind(stopped.id, "delete")) {
        EXPECT_EQ(record.status, "deleted") << *record.target_path;
    }
    EXPECT_TRUE(has_line(log_lines(id), "info 已核对上次未确认的 2 项：已完成 2，未完成 0"));
    EXPECT_EQ(last_run(id).files_deleted, 0) << "this run counts none of them";
}

class SocialTransfer : public SyncUnconfirmed, public ::testing::WithParamInterface<std::string> {};

// The drive answers the transfer with a task: the files count once the task
// has ended well, and fail when it fails.
TEST_P(SocialTransfer, AnsweredWithATaskIsBookedByTheTasksEnd) {
    add_files(kSource, 3);
    auto id = make_social_task(GetParam(), kTarget);
    drive.set_transfer_task_threshold(1);
    drive.set_task_running_queries(2);
    auto outcome = run(id);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->files_new, 3);
    EXPECT_EQ(drive.requests_to("/share/taskquery").size(), 3u) << "two answers of running, then its end";
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(present(fmt::format("{}/f{:03}.bin", kRoot, i)));

    drive.script({.path = "/share/taskquery", .times = -1, .body = R"({"errno":0,"status":"failed","task_errno":-9})"});
    add_files(kSource, 5);  // two more
    drive.clear_requests();
    (void)run_later(id);
    auto failed = last_run(id);
    EXPECT_EQ(failed.files_new, 0);
    EXPECT_EQ(failed.files_failed, 2);
    for (const auto& record : records_of_kind(failed.id, "transfer")) EXPECT_EQ(record.status, "failed");
}

// A stop while the drive's task saves: the files are unconfirmed; the next run
// finds them absent (the task never ended) and books them failed in the run
// that sent them, then saves them itself.
TEST_P(SocialTransfer, AStopWhileItsTaskSavesLeavesTheFilesForTheNextRunToSettle) {
    add_files(kSource, 3);
    auto id = make_social_task(GetParam(), kTarget);
    drive.set_transfer_task_threshold(1);
    drive.script({.path = "/share/taskquery", .times = -1, .stall = true});
    auto [outcome, took] = stop_later(id, [&] { return !drive.requests_to("/share/taskquery").empty(); });
    drive.release_stalled();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "已停止等待，任务仍在网盘中进行");
    auto stopped = last_run(id);
    EXPECT_EQ(stopped.files_new, 0);
    EXPECT_EQ(stopped.files_failed, 0);
    EXPECT_EQ(stopped.files_unconfirmed, 3);
    for (const auto& record : records_of_kind(stopped.id, "transfer")) EXPECT_EQ(record.status, "unconfirmed");

    drive.clear_scripts();
    auto next = run_later(id);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->files_new, 3);
    auto settled = store->list_execution_logs(id, 2).value().at(1);
    EXPECT_EQ(settled.files_unconfirmed, 0);
    EXPECT_EQ(settled.files_failed, 3);
    for (const auto& record : records_of_kind(stopped.id, "transfer")) {
        EXPECT_EQ(record.status, "failed");
        EXPECT_EQ(record.error_message, "未能转存：下次运行时目标中不存在");
    }
    EXPECT_TRUE(has_line(log_lines(id), "info 已核对上次未确认的 3 项：已完成 0，未完成 3"));
}

INSTANTIATE_TEST_SUITE_P(FriendAndGroup, SocialTransfer, ::testing::Values("friend", "group"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vextral::testing
