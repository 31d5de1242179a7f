// A run ends as what it did: sources that could not be found or looked up
// and items the drive did not do are counted, and a run with any of them ends
// as a failure whose closing line, error text and counters agree.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "batch/batch_executor_fixture.h"

using namespace vextral;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

using Lines = std::vector<std::string>;
using vextral::batch::RunResult;
using vextral::testing::BatchExecutorTest;
using vextral::testing::kUk;

class HonestOutcomeTest : public BatchExecutorTest {
protected:
    // /src/a.txt is the one source that exists at the start; the tests add or name everything else
    // themselves.
    HonestOutcomeTest() {
        drive_.add_file(kUk, "/src/a.txt");
        drive_.add_folder(kUk, "/dst");
    }

    // The last "batch-progress-t1" payload, parsed.
    nlohmann::json last_progress() {
        // Each payload overwrites the one before, so the last remains. With no event the value
        // stays null, and the comparisons on its fields fail rather than throw.
        nlohmann::json last;
        for (const auto& event : events_named("batch-progress-t1")) last = nlohmann::json::parse(event.payload_json);
        return last;
    }

    // Any word other than "copy" or "move" means rename, which puts "x_" before the name and does
    // not use /dst.
    RunResult<void> run(const std::string& operation, std::vector<std::string> sources) {
        if (operation == "copy") return copy(std::move(sources), {"/dst"}, "newcopy");
        if (operation == "move") return move(std::move(sources), "/dst", "newcopy");
        return rename(std::move(sources), {{"prefix", "x_", std::nullopt}}, {false, std::nullopt, "all"});
    }
};

// A source can be missing in two ways. /src can be listed but lacks the names, while /nope cannot
// be listed at all, and each way has its own log line. When no source is left, the run ends with
// the collection error instead of the usual counts of done, failed and skipped.
TEST_F(HonestOutcomeTest, ARunThatFoundNoSourceFails) {
    struct Case {
        std::string operation;
        std::vector<std::string> sources;
        std::string line;  // the source's own line
    } cases[] = {
        {"copy", {"/src/x.txt", "/src/y.txt"}, "error 未找到源文件: /src/y.txt"},
        {"move", {"/src/x.txt", "/src/y.txt"}, "error 未找到源文件: /src/y.txt"},
        {"rename", {"/src/x.txt", "/src/y.txt"}, "error 未找到源文件: /src/y.txt"},
        // The fake answers errno -9 for a folder that is not there.
        {"copy", {"/nope/a.txt", "/nope/b.txt"}, "error 获取文件信息失败: /nope/b.txt - errno=-9 (文件创建失败)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation + " " + c.sources[0]);
        drive_.clear_requests();
        auto result = run(c.operation, c.sources);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "收集源文件失败: 2 个源文件或目录均未能获取");
        // The four last lines reach back only to the second source's own line, which is why each
        // row names that source.
        EXPECT_THAT(tail(4), ElementsAreArray(Lines{c.line, "info 收集完成，共 0 个文件/目录",
                                                    "error 收集源文件失败: 2 个源文件或目录均未能获取", "error 任务已终止"}));
        // The run stopped before any operation was submitted to the drive.
        EXPECT_EQ(submissions(), 0u);
    }
}

// Work is counted per source and target: one found and one missing source times two targets gives
// a total of 4, with 2 done and 2 failed. The missing source must not keep the found one from
// reaching both folders.
TEST_F(HonestOutcomeTest, FailedSourcesCountAsFailedItems) {
    drive_.add_folder(kUk, "/dst2");
    (void)events_named("");
    auto result = copy({"/src/a.txt", "/src/missing.txt"}, {"/dst", "/dst2"}, "newcopy");
    ASSERT_FALSE(result);
    // One failed source, counted once for each of the two targets.
    EXPECT_EQ(result.error().text(), "有失败项: 成功 2，失败 2，跳过 0");
    EXPECT_THAT(lines(), ::testing::Contains("1 个源文件或目录未能获取，计为失败"));
    EXPECT_THAT(tail(2), ElementsAreArray(Lines{"info 进度: 4/4", "error 批量复制结束，有失败项: 成功 2，失败 2，跳过 0"}));
    auto progress = last_progress();
    EXPECT_EQ(progress["total"], 4);
    EXPECT_EQ(progress["success"], 2);
    EXPECT_EQ(progress["errors"], 2);
    EXPECT_TRUE(drive_.entry(kUk, "/dst/a.txt") && drive_.entry(kUk, "/dst2/a.txt"));
}

// In both answers the outer errno is 0, so the poll itself worked; the failure lies in the status
// and task_errno. The second also lists a conflicting item, yet it is still booked as one error,
// not as a success or a skip.
TEST_F(HonestOutcomeTest, DriveTasksThatFailAreBookedAsErrors) {
    struct Case {
        std::string name;
        std::string answer;
        std::string line;
    } cases[] = {
        {"failed", R"({"errno":0,"status":"failed","task_errno":-9})", "error 任务失败: task_errno=-9"},
        {"conflicts",
         R"({"errno":0,"status":"failed","task_errno":-30,"list":[{"error_code":-8,"from":"/src/a.txt","to":"/dst/a.txt"}]})",
         "error 预期外的冲突状态"},
    };
    for (const auto& c : cases) {
        for (const std::string operation : {"copy", "move"}) {
            SCOPED_TRACE(c.name + " " + operation);
            // Scripts are cleared each round so that only this row's answer is in force.
            drive_.clear_scripts();
            drive_.add_file(kUk, "/src/a.txt");  // a move takes it away at once
            drive_.script({.path = "/share/taskquery", .body = c.answer});
            (void)events_named("");
            auto result = run(operation, {"/src/a.txt"});
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text(), "有失败项: 成功 0，失败 1，跳过 0");
            // The row's text begins with the level, and "error " is six characters long; lines()
            // gives messages without the level, so that part is cut off.
            EXPECT_THAT(lines(), ::testing::Contains(c.line.substr(6)));
            // A plain string inside Contains must equal a whole line. This one is the line that
            // would book the item as done.
            EXPECT_THAT(lines(), ::testing::Not(::testing::Contains("/src/a.txt → /dst")));
            auto progress = last_progress();
            EXPECT_EQ(progress["errors"], 1);
            EXPECT_EQ(progress["success"], 0);
            EXPECT_EQ(progress["processed"], 1);
        }
    }
}

// An expired session ends the whole run with its own error text rather than with a count of failed
// items, and the poll must not also be logged as a failed query.
TEST_F(HonestOutcomeTest, AnExpiredSessionDuringAPollEndsTheTaskOnce) {
    for (const std::string operation : {"copy", "move", "rename"}) {
        SCOPED_TRACE(operation);
        drive_.clear_scripts();
        drive_.script({.path = "/share/taskquery", .body = R"({"errno":-6})"});
        (void)events_named("");
        auto result = run(operation, {"/src/a.txt"});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "账户会话已过期，请重新登录");
        // A count of exactly one catches a missing event as well as a repeated one.
        EXPECT_EQ(events_named("baidu-session-expired").size(), 1u);
        EXPECT_THAT(lines(), ::testing::Not(::testing::Contains(HasSubstr("查询任务状态失败"))));
        // The log line is checked for copy and move only; for rename the error text and the event
        // are what is checked.
        if (operation != "rename") {
            EXPECT_THAT(lines(), ::testing::Contains("账户会话已过期，请重新登录"));
        }
        drive_.add_file(kUk, "/src/a.txt");  // back for the next run, if it moved
    }
}

}  // namespace
