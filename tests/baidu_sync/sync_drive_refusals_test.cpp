// A share sync against the drive's refusals as seen: files whose names the
// target folder holds are refused (listed as duplicates, or item by item),
// and the file-count limit is said by its counts alone. Neither is retried;
// a refused name is a failure the user reads, since the run's overwrite could
// not replace the file there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sync_run_fixture.h"

namespace vextral::testing {
namespace {

using NameConflicts = fakes::FakeAnswerShapes::NameConflicts;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class SyncNameConflicts : public SyncRunFixture, public ::testing::WithParamInterface<NameConflicts> {};

TEST_P(SyncNameConflicts, AFileOfATakenNameFailsNamedAndTheRestAreSaved) {
    drive.add_file(kSharer, kSource + "/第1集.mp4", 10, "md5-1");
    drive.add_file(kSharer, kSource + "/第2集.mp4", 20, "md5-2");
    drive.add_file(kSharer, kSource + "/第3集.mp4", 30, "md5-3");
    drive.add_file(kUser, kRoot + "/第1集.mp4", 7, "mine");  // the user's own file of that name
    fakes::FakeAnswerShapes shapes;
    shapes.name_conflicts = GetParam();
    shapes.request_id_as_float = true;
    shapes.done_transfer_task_id_as_empty_text = true;
    drive.set_answer_shapes(shapes);
    auto id = make_task();

    auto outcome = run(id);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->files_new, 2);
    EXPECT_EQ(outcome->files_failed, 1);
    EXPECT_TRUE(present(kRoot + "/第2集.mp4"));
    EXPECT_TRUE(present(kRoot + "/第3集.mp4"));
    EXPECT_EQ(drive.entry(kUser, kRoot + "/第1集.mp4")->md5, "mine");

    auto lines = log_lines(id);
    EXPECT_THAT(lines, Contains("error 目标位置已有同名文件，未能覆盖: 第1集.mp4"));
    EXPECT_THAT(lines, Not(Contains(HasSubstr("重试"))));
    auto row = last_run(id);
    for (const auto& record : records_of(row.id)) {
        if (record.filename == "第1集.mp4") {
            EXPECT_EQ(record.status, "failed");
            EXPECT_EQ(record.error_message.value_or(""), "目标位置已有同名文件");
        } else {
            EXPECT_EQ(record.status, "success") << record.filename;
        }
    }
    // The refused name went out once; only what was not said saved went again.
    const auto sent = drive.requests_to("/share/transfer").size();
    EXPECT_EQ(sent, GetParam() == NameConflicts::Duplicates ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SyncNameConflicts, ::testing::Values(NameConflicts::Duplicates, NameConflicts::PerItem),
                         [](const auto& info) { return info.param == NameConflicts::Duplicates ? "Duplicates" : "PerItem"; });

class SyncFileLimit : public SyncRunFixture {};

TEST_F(SyncFileLimit, SaidByItsCountsItStopsTransfersAtOnce) {
    add_files(kSource, 3);
    drive.set_transfer_limit({.files = 2});
    fakes::FakeAnswerShapes shapes;
    shapes.file_limit_by_counts_only = true;
    drive.set_answer_shapes(shapes);
    auto id = make_task();

    auto outcome = run(id);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->files_new, 0);
    EXPECT_EQ(outcome->files_failed, 3);
    EXPECT_THAT(log_lines(id), Contains("error 转存批次失败: 转存分享文件: 转存文件数超限（3 个文件，上限 2）"));
    EXPECT_EQ(drive.requests_to("/share/transfer").size(), 1u) << "the same request meets the same limit";
}

}  // namespace
}  // namespace vextral::testing
