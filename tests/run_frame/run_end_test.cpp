/*
 * Checks what a run leaves in two places when it logs or ends: events on the hub and rows in the
 * task history. The fixture hands out runs that share one hub, one history and one fake clock, and
 * reads both places back through events() and stored(). Reading events consumes them, so a test
 * calls events() both to check and to start clean.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/init_db.h"
#include "run_frame/run.h"
#include "support/temp_dir.h"

using namespace vextral;
using run_frame::RunFailure;

namespace {

class RunEndTest : public ::testing::Test {
protected:
    // The database is initialised before the history store opens in the same folder; clock_ is
    // already built here because member initialisers run ahead of this body.
    RunEndTest() {
        EXPECT_TRUE(db::init_db(dir_.path()));
        history_ = run_frame::TaskHistoryDb::create(dir_.path(), clock_).value();
    }

    // Builds a fresh Run on each call, yet the task id is always "t1", so lines from separate runs
    // land under the same history key.
    run_frame::Run run(run_frame::LogStream stream = run_frame::LogStream::Batch) {
        return {run_frame::TaskReporter{.window = {"main", hub_}, .task_id = "t1", .history = history_, .clock = clock_,
                                        .stream = stream},
                {}};
    }

    // The events sent so far, as "name payload".
    std::vector<std::string> events() {
        std::vector<std::string> out;
        while (auto event = subscription_->try_next()) out.push_back(event->name + " " + event->payload_json);
        return out;
    }

    // The stream name passed as type selects the rows; level and message are joined so that one
    // string comparison covers both.
    std::vector<std::string> stored(const std::string& type) {
        std::vector<std::string> out;
        auto lines = history_->get_logs(type, "t1", std::nullopt);
        for (const auto& line : lines.value()) out.push_back(line.level + " " + line.message);
        return out;
    }

    vextral::testing::TempDir dir_;
    std::shared_ptr<runtime::FakeClock> clock_ = std::make_shared<runtime::FakeClock>(1'700'000'000);
    std::shared_ptr<platform::EventHub> hub_ = std::make_shared<platform::EventHub>();
    // Declared after hub_ because its initialiser calls subscribe() on it; subscribing here,
    // before a test body starts, means no event of a test is missed.
    std::shared_ptr<platform::EventSubscription> subscription_ = hub_->subscribe();
    std::shared_ptr<run_frame::TaskHistoryDb> history_;
};

// Every kind of run ends through Run::end: its text and its lines are made there once.
TEST_F(RunEndTest, EachEndHasItsTextAndItsLines) {
    struct Case {
        const char* name;
        RunFailure failure;
        const char* text;
        std::vector<std::string> lines;  // stored, "level message"
        std::size_t expiry_events;
    };
    const std::vector<Case> cases = {
        {"stop", RunFailure::stop(), "任务已取消", {"warning 任务已取消"}, 0},
        {"stop during a drive task", RunFailure::stop(true), "已停止等待，任务仍在网盘中进行",
         {"warning 已停止等待，任务仍在网盘中进行"}, 0},
        {"expiry", RunFailure::expiry(), "账户会话已过期，请重新登录", {"error 账户会话已过期，请重新登录"}, 1},
        // A failed step has written its own lines before the run ends.
        {"failure", RunFailure::because("收集源文件失败: x"), "收集源文件失败: x", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one task id and one subscription, so rows and events of the previous
        // case must go first or they would be counted again.
        ASSERT_TRUE(history_->clear_logs("batch", "t1"));
        (void)events();
        auto ended = run().end(c.failure);
        EXPECT_EQ(ended.error().text(), c.text);
        EXPECT_EQ(ended.error().kind, c.failure.kind) << "the kind reaches the task frame";
        EXPECT_EQ(stored("batch"), c.lines);
        auto sent = events();
        // Only the expiry event is counted, since ending with a warning or error also sends log
        // events. The cast matches the signed result of count_if.
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                                [](const std::string& e) { return e.starts_with("baidu-session-expired "); }),
                  static_cast<std::ptrdiff_t>(c.expiry_events));
    }
}

TEST_F(RunEndTest, ARunIsToldOfItsExpiryOnceWhicheverCopyOfItsReporterMeetsIt) {
    auto one = run();
    auto copy = one;  // a drive conversation's log holds a copy of the reporter
    (void)one.end(RunFailure::expiry());
    (void)copy.end(RunFailure::expiry());
    // Both endings are drained together: a mark kept per copy would give 2 here, so the copies
    // have to share it.
    auto sent = events();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& e) { return e.starts_with("baidu-session-expired "); }),
              1);
}

// Batch and sync lines share one writer; each stream keeps its own events and stored rows.
TEST_F(RunEndTest, EachStreamSendsAndStoresItsLinesUnderItsOwnNames) {
    run(run_frame::LogStream::Sync).reporter.warning("源目录为空");
    // A sync line makes one event, and its payload has no file_path key when the call gives no
    // path.
    EXPECT_THAT(events(), ::testing::ElementsAre(
                              R"(baidu-sync-log-t1 {"task_id":"t1","timestamp":1700000000,"level":"warning","message":"源目录为空"})"));
    EXPECT_EQ(stored("sync"), (std::vector<std::string>{"warning 源目录为空"}));
    EXPECT_TRUE(stored("batch").empty());

    // A batch line goes out twice with the same payload, first as batch-log and then as task-log,
    // but is stored as one row.
    run().reporter.success("/a → /b", "/a");
    EXPECT_THAT(events(),
                ::testing::ElementsAre(
                    R"(batch-log-t1 {"task_id":"t1","timestamp":1700000000,"level":"success","message":"/a → /b","file_path":"/a"})",
                    R"(task-log-t1 {"task_id":"t1","timestamp":1700000000,"level":"success","message":"/a → /b","file_path":"/a"})"));
    EXPECT_EQ(stored("batch"), (std::vector<std::string>{"success /a → /b"}));
}

}  // namespace
