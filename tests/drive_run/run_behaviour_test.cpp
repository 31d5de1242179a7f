// One table of drive behaviour run against every batch run kind on the fake
// drive over loopback: listings the drive caps with has_more, a page that
// comes again, a folder listing whose list is no array, an expired session
// at a listing, a write refused for rate four
// times, a write whose answer is lost after the drive did it, a status query
// cut off once and a stop during a listing. Every kind meets each the same
// way: every item found, nothing written twice, one expiry event, a bounded
// failed listing, and an end by the outcome rule.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "drive_run/run_kinds.h"

namespace vextral::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;

class RunBehaviour : public RunKinds, public ::testing::WithParamInterface<RunKind> {
public:
    RunResult<void> run() {
        auto result = GetParam().run(*this, "t1", token());
        drain();
        return result;
    }
};

TEST_P(RunBehaviour, ListingsCappedWithHasMoreFindEveryItem) {
    drive_.set_page_cap(GetParam().listing, 2);
    auto result = run();
    ASSERT_TRUE(result) << result.error().text();
    auto progress = last_progress();
    EXPECT_EQ(progress["errors"], 0);
    EXPECT_EQ(progress["success"], GetParam().name == "transfer" || GetParam().name == "smart_link" ? 1 : kItems);
}

TEST_P(RunBehaviour, APageThatComesAgainFailsTheListingAndStaysBounded) {
    drive_.script({.path = GetParam().listing, .times = -1, .body = endless_page(GetParam().listing)});
    auto result = run();
    EXPECT_FALSE(result) << "a listing that cannot be finished never passes for a whole one";
    EXPECT_LE(drive_.requests_to(GetParam().listing).size(), 2u * kItems) << "two pages per listing at most";
    EXPECT_TRUE(drive_.requests_to(GetParam().write).empty()) << "nothing is written on a partial listing";
}

TEST_P(RunBehaviour, AnExpiredSessionAtAListingIsToldOnceAndEndsTheRun) {
    drive_.script({.path = GetParam().listing, .times = -1, .errno_value = -6});
    auto result = run();
    ASSERT_FALSE(result);
    if (GetParam().single_account) {
        EXPECT_EQ(result.error().text(), "账户会话已过期，请重新登录");
    }
    EXPECT_EQ(events_named("baidu-session-expired"), 1u);
    EXPECT_TRUE(drive_.requests_to(GetParam().write).empty());
}

TEST_P(RunBehaviour, AListingAnswerWithoutItsFileListFailsTheListing) {
    drive_.script({.path = GetParam().listing, .times = -1, .body = R"({"errno":0,"title":"t","share_id":1,"uk":456})"});
    auto result = run();
    EXPECT_FALSE(result) << "an answer without its list is no empty folder";
    EXPECT_TRUE(drive_.requests_to(GetParam().write).empty()) << "nothing is written on an unread listing";
}

// A folder listing whose list comes as {} is no empty folder, whichever
// listing of the run it is (a source, a destination, a save folder).
TEST_P(RunBehaviour, AFolderListingWhoseListIsNoArrayFailsTheListing) {
    drive_.script({.path = "/api/list", .times = -1, .body = R"({"errno":0,"list":{}})"});
    auto result = run();
    ASSERT_FALSE(result) << "a run that could not read its folders does not end done";
    EXPECT_TRUE(drive_.requests_to(GetParam().write).empty()) << "nothing is written on such a listing";
    const std::string reason = "网盘返回了无法识别的应答（文件列表格式异常）";
    auto told = result.error().text().find(reason) != std::string::npos;
    EXPECT_TRUE(told || ::testing::Value(levelled_lines(), Contains(HasSubstr(reason))))
        << "the reason is told in the run's end or its lines: " << result.error().text();
}

TEST_P(RunBehaviour, AnExpiredSessionAtAWriteIsAskedNoMoreAndEndsTheRun) {
    drive_.script({.path = GetParam().write, .times = -1, .errno_value = -6});
    auto result = run();
    ASSERT_FALSE(result);
    if (GetParam().single_account) {
        EXPECT_EQ(result.error().text(), "账户会话已过期，请重新登录");
    }
    EXPECT_EQ(events_named("baidu-session-expired"), 1u);
    EXPECT_EQ(drive_.requests_to(GetParam().write).size(), 1u) << "expired cookies are not tried again";
}

TEST_P(RunBehaviour, AWriteRefusedForRateFourTimesIsRetriedThriceThenFails) {
    drive_.script({.path = GetParam().write, .times = 4, .errno_value = -62});
    auto started = clock_->now();
    auto result = run();
    EXPECT_FALSE(result) << "a failed item fails the run";
    EXPECT_GE(drive_.requests_to(GetParam().write).size(), 4u);
    EXPECT_GE(clock_->now() - started, 90s) << "three pauses of 30 s";
}

TEST_P(RunBehaviour, AWriteWhoseAnswerWasLostIsNeverSentTwice) {
    drive_.script({.path = GetParam().write, .times = 1, .lose_answer = true});
    (void)run();
    EXPECT_EQ(drive_.requests_to(GetParam().write).size(), GetParam().writes)
        << "a write the drive did is checked, not sent again";
}

// The drive acts on a write, then drops the kept-alive connection before any
// byte of the answer: the write went out once at the socket, on a connection
// of its own (a reused one would have been resent by the HTTP library), and
// the run's check settles what the drive did.
TEST_P(RunBehaviour, AWriteWhoseConnectionDropsAfterTheDriveActedGoesOutOnce) {
    drive_.script({.path = GetParam().write, .times = 1, .drop_after_acting = true});
    (void)run();
    auto writes = drive_.requests_to(GetParam().write);
    EXPECT_EQ(writes.size(), GetParam().writes) << "one request per item or chunk, none resent";
    for (const auto& write : writes) EXPECT_EQ(write.connection_turn, 0) << "a write never rides a reused connection";
    EXPECT_EQ(copies_made(), 0) << "nothing doubled on the drive";
    auto progress = last_progress();
    EXPECT_EQ(progress["success"], GetParam().after_lost_write.success);
    EXPECT_EQ(progress["errors"], GetParam().after_lost_write.errors);
    EXPECT_EQ(progress["unconfirmed"], GetParam().after_lost_write.unconfirmed);
}

TEST_P(RunBehaviour, AStatusQueryCutOffOnceIsAskedAgain) {
    if (!GetParam().drive_tasks) GTEST_SKIP() << "its writes start no drive task";
    drive_.set_transfer_task_threshold(1);
    drive_.set_task_running_queries(1);
    drive_.script({.path = "/share/taskquery", .times = 1, .cut_body = true});
    auto result = run();
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(last_progress()["errors"], 0);
}

TEST_P(RunBehaviour, AStopDuringAListingEndsTheRunWithinASecond) {
    drive_.script({.path = GetParam().listing, .times = -1, .stall = true});
    auto running = std::async(std::launch::async, [&] { return GetParam().run(*this, "t1", token()); });
    while (drive_.requests_to(GetParam().listing).empty()) std::this_thread::sleep_for(5ms);
    auto stopped_at = std::chrono::steady_clock::now();
    token_.cancel();
    auto result = running.get();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 1s);
    drive_.release_stalled();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "任务已取消");
}

INSTANTIATE_TEST_SUITE_P(EveryRunKind, RunBehaviour, ::testing::ValuesIn(kKinds), kind_name);

}  // namespace
}  // namespace vextral::testing
