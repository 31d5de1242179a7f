// A folder sent into a folder that already holds one of its name is merged
// into it, never replaced: the fake drive, like the real one, replaces a
// folder given "overwrite", so a run that sent the folder whole would lose
// what only the target held.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "batch/drive_run_fixture.h"
#include "batch/transfer/transfer_executor.h"

using namespace vextral;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

using vextral::testing::kUk;

constexpr std::int64_t kSharer = 456;

class FolderMergeTest : public vextral::testing::DriveRunTest {
protected:
    FolderMergeTest() {
        auto client = std::make_shared<file_api::FileApiClient>(drive_.origin());
        executor_ = std::make_unique<batch::BatchExecutor>(batch::BatchExecutor::Parts{
            client, live_config_, limiter_, history_, clock_, {}});
        transfer_ = std::make_unique<batch::BaiduTransferExecutor>(
            batch::BaiduTransferExecutor::Parts{client, live_config_, limiter_, history_, clock_, {}});
        drive_.add_account({"bduss-s", "stoken-s", kSharer, "sharer", "tok-s"});

        // What the user already keeps in the target: an older a.mp4, a note of
        // their own, and a nested folder with a file of its own.
        drive_.add_file(kUk, "/备份/影视/a.mp4", 5, "old-a");
        drive_.add_file(kUk, "/备份/影视/我的笔记.txt", 7, "note");
        drive_.add_file(kUk, "/备份/影视/剧集/e0.mp4", 3, "e0");
        // What is sent: a newer a.mp4 and a new episode in the nested folder,
        // in the account itself and, for the transfer, in a share.
        for (auto [uk, root] : {std::pair{kUk, std::string("/影视")}, std::pair{kSharer, std::string("/pub/影视")}}) {
            drive_.add_file(uk, root + "/a.mp4", 10, "new-a");
            drive_.add_file(uk, root + "/剧集/e1.mp4", 4, "e1");
        }
        drive_.add_share({"1merge", "", kSharer, {"/pub/影视"}, "影视"});
    }

    batch::RunResult<void> run(const std::string& kind, const std::string& policy) {
        if (kind == "copy") return executor_->execute_batch_copy(window_, "t1", account_, {{"/影视"}, {"/备份"}, {}, policy}, token_);
        if (kind == "move") return executor_->execute_batch_move(window_, "t1", account_, {{"/影视"}, "/备份", {}, policy}, token_);
        if (kind == "insert-ads") return insert({{"/影视"}, {"/备份"}, false, {}, policy});
        batch::BaiduTransferTargetAccount alice{{"bduss-a", "stoken-a", "tok-a", kUk}, "alice", "/备份"};
        return transfer_->execute(window_, "t1", {{"1merge", "", "https://pan.baidu.com/s/1merge"}}, {alice}, token_);
    }

    std::optional<std::int64_t> size_of(const std::string& path) const {
        auto entry = drive_.entry(kUk, path);
        if (!entry) return std::nullopt;
        return entry->size;
    }

    std::unique_ptr<batch::BatchExecutor> executor_;
    std::unique_ptr<batch::BaiduTransferExecutor> transfer_;
};

TEST_F(FolderMergeTest, AFolderSentOntoOneOfItsNameIsMergedUnderEveryPolicy) {
    struct Case {
        std::string kind;
        std::string policy;
        std::int64_t a_size;            // /备份/影视/a.mp4 afterwards
        bool copy_made;                 // a(1).mp4 beside it
        std::string closing;            // the line that books the folder
        bool source_left;               // a move: /影视 still there
    } cases[] = {
        {"copy", "overwrite", 10, false, "success /影视 → /备份（已合并到同名文件夹: 完成 2，跳过 0）", true},
        {"copy", "skip", 5, false, "success /影视 → /备份（已合并到同名文件夹: 完成 1，跳过 1）", true},
        {"copy", "newcopy", 5, true, "success /影视 → /备份（已合并到同名文件夹: 完成 2，跳过 0）", true},
        {"move", "overwrite", 10, false, "success /影视 → /备份（已合并到同名文件夹: 完成 2，跳过 0）", false},
        {"move", "skip", 5, false, "success /影视 → /备份（已合并到同名文件夹: 完成 1，跳过 1，源文件夹已保留）", true},
        {"move", "newcopy", 5, true, "success /影视 → /备份（已合并到同名文件夹: 完成 2，跳过 0）", false},
        {"insert-ads", "overwrite", 10, false, "success /影视 → /备份（已合并到同名文件夹: 完成 2，跳过 0）", true},
        {"insert-ads", "skip", 5, false, "success /影视 → /备份（已合并到同名文件夹: 完成 1，跳过 1）", true},
        {"insert-ads", "newcopy", 5, true, "success /影视 → /备份（已合并到同名文件夹: 完成 2，跳过 0）", true},
        // A transfer always overwrites files of the same name.
        {"transfer", "overwrite", 10, false, "info 保存目录已有同名文件夹，合并转存: 影视 -> /备份/影视", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.policy);
        auto result = run(c.kind, c.policy);
        EXPECT_TRUE(result) << (result ? "" : result.error().text());
        // Nothing that only the target held is gone, and the nested folder merged too.
        EXPECT_EQ(size_of("/备份/影视/我的笔记.txt"), 7);
        EXPECT_EQ(size_of("/备份/影视/剧集/e0.mp4"), 3);
        EXPECT_EQ(size_of("/备份/影视/剧集/e1.mp4"), 4);
        EXPECT_EQ(size_of("/备份/影视/a.mp4"), c.a_size);
        EXPECT_EQ(size_of("/备份/影视/a(1).mp4"), c.copy_made ? std::optional<std::int64_t>(10) : std::nullopt);
        EXPECT_EQ(drive_.entry(kUk, "/备份/影视(1)").has_value(), false);
        auto lines = levelled_lines();
        EXPECT_THAT(lines, Contains(c.closing));
        if (c.policy == "skip") {
            EXPECT_THAT(lines, Contains("info 跳过已存在: a.mp4"));
        }
        // A moved folder leaves its source only once it is empty.
        EXPECT_EQ(drive_.entry(kUk, "/影视").has_value(), c.source_left);
        if (c.kind == "move") {
            EXPECT_FALSE(drive_.entry(kUk, "/影视/剧集"));  // emptied by the merge, so gone
            EXPECT_EQ(drive_.entry(kUk, "/影视/a.mp4").has_value(), c.policy == "skip");
            if (c.policy == "skip") {
                EXPECT_THAT(lines, Contains("info 源文件夹中仍有未移动的项，已保留: /影视"));
            }
        }
        if (c.kind == "transfer") {
            EXPECT_THAT(lines, Contains("info 保存目录已有同名文件夹，合并转存: 剧集 -> /备份/影视/剧集"));
        }

        // Back to the start for the next row.
        drive_.remove(kUk, "/备份/影视/a(1).mp4");
        drive_.remove(kUk, "/备份/影视/剧集/e1.mp4");
        drive_.remove(kUk, "/备份/影视/a.mp4");
        drive_.add_file(kUk, "/备份/影视/a.mp4", 5, "old-a");
        drive_.remove(kUk, "/影视");
        drive_.add_file(kUk, "/影视/a.mp4", 10, "new-a");
        drive_.add_file(kUk, "/影视/剧集/e1.mp4", 4, "e1");
    }
}

// A folder that could not be merged whole is not booked done.
TEST_F(FolderMergeTest, AMergeWithAFailedPartFailsItsItem) {
    drive_.script({.path = "/api/filemanager", .times = -1, .errno_value = 2});  // every submission refused
    auto result = executor_->execute_batch_copy(window_, "t1", account_, {{"/影视"}, {"/备份"}, {}, "overwrite"},
                                                token_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "有失败项: 成功 0，失败 1，跳过 0");
    auto lines = levelled_lines();
    EXPECT_THAT(lines, Contains(HasSubstr("error 合并未全部完成: /影视 → /备份/影视（完成 0，失败 2，跳过 0）")));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.starts_with("success"); }), 0);
    EXPECT_EQ(size_of("/备份/影视/我的笔记.txt"), 7);
}

}  // namespace

namespace {

// A move inside a merge whose answer was lost after the drive did it is told
// done by its source being gone, and not sent again.
TEST_F(FolderMergeTest, AMergedMoveWhoseAnswerWasLostIsNotSentAgain) {
    drive_.script({.path = "/api/filemanager", .lose_answer = true});
    auto result = executor_->execute_batch_move(window_, "t1", account_, {{"/影视"}, "/备份", {}, "overwrite"}, token_);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_THAT(levelled_lines(), Contains("success /影视 → /备份（已合并到同名文件夹: 完成 2，跳过 0）"));
    // a.mp4, e1.mp4, then the two emptied source folders: one request each.
    EXPECT_EQ(drive_.requests_to("/api/filemanager").size(), 4u);
    EXPECT_EQ(size_of("/备份/影视/a.mp4"), 10);
    EXPECT_EQ(size_of("/备份/影视/我的笔记.txt"), 7);
    EXPECT_FALSE(drive_.entry(kUk, "/影视"));
}

}  // namespace
