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

#include "batch/ads/clean_ads_executor.h"
#include "batch/ads/insert_ads_executor.h"
#include "batch/drive_task_fixture.h"
#include "batch/executor/batch_executor.h"
#include "batch/share/batch_share_executor.h"
#include "batch/smart_link/smart_link_executor.h"
#include "batch/transfer/transfer_executor.h"

namespace vextral::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using batch::RunResult;

constexpr std::int64_t kSharer = 456;
constexpr int kItems = 3;

class RunBehaviour;

// One run kind: how its drive is laid out, how it runs, which endpoint it
// lists and which it writes with.
struct RunKind {
    std::string name;
    std::function<RunResult<void>(RunBehaviour&)> run;
    std::string listing;  // the endpoint whose pages the run reads first
    std::string write;    // the endpoint of its drive changes
    std::size_t writes;   // write requests of a clean run
    bool drive_tasks;     // its writes start drive tasks that are polled
    bool single_account;  // an expiry ends the run with the expiry's own text
    // The counts once the first write's connection dropped after the drive
    // did it: what the run's check after a lost answer books, and what no
    // check could tell counted unconfirmed.
    struct Counts {
        int success;
        int errors;
        int unconfirmed;
    } after_lost_write;
};

class RunBehaviour : public DriveTaskTest, public ::testing::WithParamInterface<RunKind> {
public:
    RunBehaviour() {
        drive_.add_account({"bduss-s", "stoken-s", kSharer, "sharer", "tok-s"});
        for (int i = 1; i <= kItems; ++i) drive_.add_file(kUk, fmt::format("/src/f{}.txt", i));
        drive_.add_folder(kUk, "/dst");
        drive_.add_file(kUk, "/ads/ad.txt");
        drive_.add_file(kUk, "/ads/x1.txt");
        drive_.add_file(kUk, "/ads/x2.txt");
        for (int i = 1; i <= kItems; ++i) drive_.add_folder(kUk, fmt::format("/t{}", i));
        for (int i = 1; i <= kItems; ++i) drive_.add_file(kSharer, fmt::format("/pub/p{}.txt", i));
        drive_.add_share({"1abc", "", kSharer, {"/pub/p1.txt", "/pub/p2.txt", "/pub/p3.txt"}, "资料"});
        auto parts = executor_parts();
        batch_ = batch_executor(parts);
        share_ = std::make_unique<batch::BatchShareExecutor>(parts);
        clean_ = std::make_unique<batch::CleanAdsExecutor>(parts);
        insert_ = std::make_unique<batch::InsertAdsExecutor>(parts);
        transfer_ = std::make_shared<batch::BaiduTransferExecutor>(parts);
        smart_ = std::make_unique<batch::SmartLinkExecutor>(transfer_);
    }

    const platform::Window& window() const { return window_; }
    const runtime::CancellationToken& token() const { return token_; }
    const vextral::file_api::Account& account() const { return account_; }

    std::vector<std::string> sources() const {
        std::vector<std::string> out;
        for (int i = 1; i <= kItems; ++i) out.push_back(fmt::format("/src/f{}.txt", i));
        return out;
    }
    batch::BaiduTransferTargetAccount alice() const { return {{"bduss-a", "stoken-a", "tok-a", kUk}, "alice", "/"}; }
    batch::BaiduShareLink link() const { return {"1abc", "", "https://pan.baidu.com/s/1abc"}; }

    // The counters of the run's last progress report.
    nlohmann::json last_progress() {
        nlohmann::json last;
        for (const auto& event : events_) {
            if (event.name == "batch-progress-t1" || event.name == "task-progress-t1") last = nlohmann::json::parse(event.payload_json);
        }
        return last;
    }
    std::size_t events_named(const std::string& name) {
        drain();
        return static_cast<std::size_t>(
            std::count_if(events_.begin(), events_.end(), [&](const auto& e) { return e.name == name; }));
    }
    // Entries of the account named as second copies ("a(1).txt").
    int copies_made() const {
        int found = 0;
        std::vector<std::string> dirs{"/"};
        while (!dirs.empty()) {
            auto dir = dirs.back();
            dirs.pop_back();
            for (const auto& entry : drive_.children(kUk, dir)) {
                if (entry.path.find("(1)") != std::string::npos) ++found;
                if (entry.isdir) dirs.push_back(entry.path);
            }
        }
        return found;
    }
    void drain() {
        while (auto event = subscription_->next(0ms)) events_.push_back(*event);
    }

    RunResult<void> run() {
        auto result = GetParam().run(*this);
        drain();
        return result;
    }

    std::unique_ptr<batch::BatchExecutor> batch_;
    std::unique_ptr<batch::BatchShareExecutor> share_;
    std::unique_ptr<batch::CleanAdsExecutor> clean_;
    std::unique_ptr<batch::InsertAdsExecutor> insert_;
    std::shared_ptr<batch::BaiduTransferExecutor> transfer_;
    std::unique_ptr<batch::SmartLinkExecutor> smart_;
    std::vector<platform::Event> events_;
};

RunResult<void> smart_link(RunBehaviour& t) {
    auto result = t.smart_->execute(t.window(), "t1", {"https://pan.baidu.com/s/1abc", {t.link()}, {t.alice()}, "ab12", 0},
                                    t.token());
    if (!result) return std::unexpected(result.error());
    if (result->failure) return std::unexpected(*result->failure);
    return {};
}

const RunKind kKinds[] = {
    {"copy",
     [](RunBehaviour& t) {
         return t.batch_->execute_batch_copy(t.window(), "t1", t.account(), {t.sources(), {"/dst"}, {}, "skip"}, t.token());
     },
     "/api/list", "/api/filemanager", 1, true, true, {3, 0, 0}},
    {"move",
     [](RunBehaviour& t) {
         return t.batch_->execute_batch_move(t.window(), "t1", t.account(), {t.sources(), "/dst", {}, "skip"}, t.token());
     },
     "/api/list", "/api/filemanager", 1, true, true, {3, 0, 0}},
    {"rename",
     [](RunBehaviour& t) {
         return t.batch_->execute_batch_rename(t.window(), "t1", t.account(),
                                               {t.sources(), {{"prefix", "n_", std::nullopt}}, {}}, t.token());
     },
     "/api/list", "/api/filemanager", 1, true, true, {3, 0, 0}},
    {"bulk_share",
     [](RunBehaviour& t) { return t.share_->execute(t.window(), "t1", t.account(), {{"/src"}, false, false, 0, "ab12"}, t.token()); },
     "/api/list", "/share/pset", kItems, false, true, {3, 0, 0}},
    {"clean_ads",
     [](RunBehaviour& t) { return t.clean_->execute(t.window(), "t1", t.account(), {{"/src"}, {"f"}, false}, t.token()); },
     "/api/list", "/api/filemanager", 1, true, true, {3, 0, 0}},
    {"insert_ads",
     [](RunBehaviour& t) {
         return t.insert_->execute(t.window(), "t1", t.account(), {{"/ads/ad.txt"}, {"/t1", "/t2", "/t3"}, false, {}, "skip"},
                                   t.token());
     },
     "/api/list", "/api/filemanager", kItems, true, true, {3, 0, 0}},
    {"transfer",
     [](RunBehaviour& t) { return t.transfer_->execute(t.window(), "t1", {t.link()}, {t.alice()}, t.token()); },
     // The save folder is read before anything is sent with overwrite: the
     // names there after the lost answer that it did not hold are the saved ones.
     "/share/list", "/share/transfer", 1, true, true, {1, 0, 0}},
    {"smart_link", smart_link, "/share/list", "/share/transfer", 1, true, true, {1, 0, 0}},
};

std::string kind_name(const ::testing::TestParamInfo<RunKind>& info) { return info.param.name; }

// A full page of entries no run looks for, and "more" after it: the same page
// for ever.
std::string endless_page(const std::string& endpoint) {
    if (endpoint == "/share/list") {
        return R"({"errno":0,"share_id":1,"uk":456,"title":"x","has_more":1,"list":[)"
               R"({"fs_id":"9001","server_filename":"zz1","isdir":"0","path":"/zz1","size":"1","md5":"m"},)"
               R"({"fs_id":"9002","server_filename":"zz2","isdir":"0","path":"/zz2","size":"1","md5":"m"}]})";
    }
    return R"({"errno":0,"has_more":1,"list":[)"
           R"({"fs_id":9001,"server_filename":"zz1","isdir":0,"size":1,"path":"/zz/zz1","server_mtime":1,"md5":"m","category":6},)"
           R"({"fs_id":9002,"server_filename":"zz2","isdir":0,"size":1,"path":"/zz/zz2","server_mtime":1,"md5":"m","category":6}]})";
}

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
    auto running = std::async(std::launch::async, [&] { return GetParam().run(*this); });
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
