// A submission whose answer was lost once it had gone out is not sent again
// blindly: what the drive already did is read back first, and only the rest
// goes out again. An item that may or may not have been done is neither sent
// again nor counted as done.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "batch/batch_executor_fixture.h"

using namespace vextral;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

using vextral::batch::RunResult;
using vextral::testing::BatchExecutorTest;
using vextral::testing::filelist_of;
using vextral::testing::kUk;

class LostAnswerTest : public BatchExecutorTest {
protected:
    LostAnswerTest() {
        drive_.add_file(kUk, "/src/a.txt");
        drive_.add_folder(kUk, "/dst");
    }

    // The first submission does its work on the drive, but its answer is cut off.
    void lose_first_answer() { drive_.script({.path = "/api/filemanager", .times = 1, .lose_answer = true}); }

    std::vector<std::string> sent_paths(std::size_t submission) {
        std::vector<std::string> paths;
        for (const auto& item : filelist_of(drive_.requests_to("/api/filemanager").at(submission))) {
            paths.push_back(item["path"]);
        }
        return paths;
    }

    std::size_t listings_after_first_submission(const std::string& encoded_dir) {
        auto all = drive_.requests();
        auto first = std::find_if(all.begin(), all.end(), [](const auto& r) { return r.path == "/api/filemanager"; });
        return static_cast<std::size_t>(std::count_if(first, all.end(), [&](const auto& r) {
            return r.path == "/api/list" && r.query.starts_with("dir=" + encoded_dir + "&");
        }));
    }
};

TEST_F(LostAnswerTest, ACopyThatWentThroughIsNotSentAgain) {
    lose_first_answer();
    auto result = copy({"/src/a.txt"}, {"/dst"}, "skip");
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(submissions(), 1u);
    EXPECT_EQ(drive_.children(kUk, "/dst").size(), 1u);
    auto all = lines();
    EXPECT_THAT(all, Contains(HasSubstr("复制文件: 网络错误 - 应答未接收完整")));
    EXPECT_THAT(all, Contains("核对未收到应答的提交: 已完成 1，重新提交 0，无法确认 0"));
    EXPECT_THAT(all, Contains("/src/a.txt → /dst"));
    EXPECT_THAT(all, Contains("批量复制完成"));
}

TEST_F(LostAnswerTest, ANewCopyThatMayHaveGoneThroughIsNeitherResentNorCountedDone) {
    lose_first_answer();
    auto result = copy({"/src/a.txt"}, {"/dst"}, "newcopy");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "有未确认项: 成功 0，失败 0，跳过 0，未确认 1");
    EXPECT_EQ(submissions(), 1u);
    EXPECT_EQ(drive_.children(kUk, "/dst").size(), 1u) << "no second copy";
    EXPECT_THAT(lines(), Contains("提交后未收到应答，无法确认网盘是否已完成: /src/a.txt"));
    EXPECT_THAT(lines(), Contains("批量复制结束，有未确认项: 成功 0，失败 0，跳过 0，未确认 1"));
    for (const auto& line : lines()) EXPECT_EQ(line.find("重试"), line.npos) << "no retry is promised: " << line;
}

TEST_F(LostAnswerTest, WhatTheLostAttemptDidNotDoIsSentAgain) {
    struct Case {
        std::string name;
        std::string action;
        std::size_t listings;  // of /dst after the first submission
    } cases[] = {
        {"newcopy", "newcopy", 1},
        // A second copy over the same name does no harm: nothing is read back.
        {"overwrite", "overwrite", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive_.clear_requests();
        // The answer is cut off before the drive did anything.
        drive_.script({.path = "/api/filemanager", .times = 1, .cut_body = true});
        auto target = "/t-" + c.name;
        drive_.add_folder(kUk, target);
        auto result = copy({"/src/a.txt"}, {target}, c.action);
        ASSERT_TRUE(result) << result.error().text();
        EXPECT_EQ(submissions(), 2u);
        EXPECT_EQ(sent_paths(1), std::vector<std::string>{"/src/a.txt"});
        EXPECT_EQ(drive_.children(kUk, target).size(), 1u);
        EXPECT_EQ(listings_after_first_submission("%2Ft-" + c.name), c.listings);
    }
}

TEST_F(LostAnswerTest, AMoveResendsOnlyTheSourcesStillInPlace) {
    drive_.add_file(kUk, "/src/b.txt");
    clock_->set_auto_advance(false);
    lose_first_answer();
    RunResult<void> result;
    std::thread run([&] { result = move({"/src/a.txt", "/src/b.txt"}, "/dst", "newcopy"); });
    // Both went; while the run waits to try again, b.txt is back in its place
    // (as if the drive had moved only a.txt).
    clock_->wait_for_sleepers(1);
    drive_.add_file(kUk, "/src/b.txt");
    clock_->set_auto_advance(true);
    clock_->advance(std::chrono::seconds(5));
    run.join();
    ASSERT_TRUE(result) << result.error().text();
    ASSERT_EQ(submissions(), 2u);
    EXPECT_EQ(sent_paths(1), std::vector<std::string>{"/src/b.txt"});
    EXPECT_THAT(lines(), Contains("核对未收到应答的提交: 已完成 1，重新提交 1，无法确认 0"));
    EXPECT_THAT(lines(), Contains("/src/a.txt → /dst"));
    EXPECT_THAT(lines(), Contains("/src/b.txt → /dst"));
}

TEST_F(LostAnswerTest, ARenameThatWentThroughIsNotSentAgain) {
    lose_first_answer();
    auto result = rename({"/src/a.txt"}, {{"prefix", "x_", std::nullopt}}, {false, std::nullopt, "all"});
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(submissions(), 1u);
    EXPECT_TRUE(drive_.entry(kUk, "/src/x_a.txt"));
    EXPECT_THAT(lines(), Contains("/src/a.txt → x_a.txt"));
}

}  // namespace
