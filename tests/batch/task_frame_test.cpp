/*
 * Runs batch tasks with small scripted bodies and checks what each leaves behind: events on a hub,
 * a row and log lines in the history database, and entries in the registry of running tasks. A
 * fixture test starts a task, lets its body report or fail, and drains the events up to the task's
 * status event before it reads the history, because the body runs apart from the test. The status
 * event therefore works as the signal that the task has ended. A fake clock makes timestamps and
 * durations exact. The last test needs no task and checks the percentage, config text and id
 * helpers directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "run_frame/task_events.h"
#include "batch/task_frame.h"
#include "db/init_db.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using namespace vextral;
using namespace vextral::batch;

namespace {

// The members are initialised in declaration order, which the initialisers rely on: subscription_
// calls hub_, so it has to come after it. dir_ comes first, so the folder outlives the database
// object opened in it.
class TaskFrameTest : public ::testing::Test {
protected:
    // The schema has to be created first. TaskHistoryDb::create also succeeds in a folder without
    // one, so a skipped init_db would show only later, as failed inserts and reads.
    TaskFrameTest() {
        EXPECT_TRUE(db::init_db(dir_.path()));
        history_ = run_frame::TaskHistoryDb::create(dir_.path(), clock_).value();
        // The services get the same hub that subscription_ listens to, which is how the tests see
        // what a task sends.
        services_ = {{"main", hub_}, history_, registry_, clock_};
    }

    // Every event up to and including the task's status event.
    std::vector<platform::Event> events_until_status(const std::string& task_id) {
        std::vector<platform::Event> events;
        // The limit of 30 seconds counts anew for each event. An empty answer ends the loop too,
        // so the list can lack the status event; tests check its size or content before they rely
        // on it.
        while (auto event = subscription_->next(std::chrono::seconds(30))) {
            events.push_back(*event);
            if (event->name == "task-status-" + task_id) break;
        }
        return events;
    }

    vextral::testing::TempDir dir_;
    // The same second shows up as the timestamp in the payloads below, and start and end of a task
    // fall together, so its duration is 0.
    std::shared_ptr<runtime::FakeClock> clock_ = std::make_shared<runtime::FakeClock>(1'700'000'000);
    std::shared_ptr<platform::EventHub> hub_ = std::make_shared<platform::EventHub>();
    // Subscribed before a task can start, so its first events are not missed.
    std::shared_ptr<platform::EventSubscription> subscription_ = hub_->subscribe();
    std::shared_ptr<run_frame::TaskHistoryDb> history_;
    std::shared_ptr<BatchTaskRegistry> registry_ = std::make_shared<BatchTaskRegistry>();
    BatchTaskServices services_;
};

// The config members are deliberately unsorted here, while the stored row has them in alphabetical
// order. The {} in the templates takes the error text.
BatchTaskSpec copy_spec() {
    return {"copy",
            {{"target_dirs", {"/a", "/b"}}, {"source_count", 2}, {"conflict_action", "skip"}},
            "批量复制失败: {}",
            "批量复制失败: {}"};
}

TEST_F(TaskFrameTest, SuccessSendsExactPayloadsInOrder) {
    auto id = start_batch_task(services_, copy_spec(), [&](const std::string& task_id, const runtime::CancellationToken&) -> run_frame::RunResult<void> {
        run_frame::TaskReporter reporter{services_.window, task_id, history_, clock_};
        reporter.info("开始");
        reporter.success("/a → /b", "/a");
        // In order: total, files, dirs, success, errors, skipped. A seventh value, unconfirmed, is
        // left out and reported as 0.
        run_frame::BatchCounters counters{3, 2, 1, 1, 0, 0};
        reporter.emit_progress(counters, 1, 2, 1'699'999'990);
        return {};
    });
    auto events = events_until_status(id);
    // Each of the two log lines gives a batch-log and a task-log event, the one progress report
    // gives a batch-progress and a task-progress event, and the end gives one status event: 2 * 2
    // + 2 + 1 = 7.
    ASSERT_EQ(events.size(), 7u);
    // The two log forms differ when a line has no path: batch-log sends file_path as null,
    // task-log leaves the member out. The batch numbers and started_at appear only in
    // batch-progress, while the percentage appears only in task-progress.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"batch-log-" + id, R"({"task_id":")" + id + R"(","timestamp":1700000000,"level":"info","message":"开始","file_path":null})"},
        {"task-log-" + id, R"({"task_id":")" + id + R"(","timestamp":1700000000,"level":"info","message":"开始"})"},
        {"batch-log-" + id, R"({"task_id":")" + id + R"(","timestamp":1700000000,"level":"success","message":"/a → /b","file_path":"/a"})"},
        {"task-log-" + id, R"({"task_id":")" + id + R"(","timestamp":1700000000,"level":"success","message":"/a → /b","file_path":"/a"})"},
        {"batch-progress-" + id, R"({"task_id":")" + id + R"(","total":3,"total_files":2,"total_dirs":1,"processed":1,"success":1,"errors":0,"skipped":0,"unconfirmed":0,"current_batch":1,"total_batches":2,"started_at":1699999990})"},
        {"task-progress-" + id, R"({"task_id":")" + id + R"(","processed":1,"total":3,"success":1,"errors":0,"skipped":0,"unconfirmed":0,"percentage":33.333336})"},
        {"task-status-" + id, R"({"task_id":")" + id + R"(","status":"success"})"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].name, expected[i].first) << i;
        // Payloads are compared as text, so member order and number format count as well as
        // values.
        EXPECT_EQ(events[i].payload_json, expected[i].second) << i;
    }
    // Read straight after the status event, so the row has to be finished before that event goes
    // out.
    auto row = history_->get_history(id).value();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, "success");
    EXPECT_EQ(row->operation_type, "copy");
    EXPECT_EQ(row->config_json, R"({"conflict_action":"skip","source_count":2,"target_dirs":["/a","/b"]})");
    EXPECT_EQ(row->duration_ms, 0);
    EXPECT_FALSE(row->error_message);
    // The stored counts leave out the split into files and dirs and the processed number.
    EXPECT_EQ(row->result_json, R"({"counts":{"total":3,"success":1,"errors":0,"skipped":0,"unconfirmed":0}})");
    auto logs = history_->get_logs("batch", id, std::nullopt).value();
    // A line is stored once although it went out as two events, so two lines give two rows, not
    // four.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_FALSE(logs[0].file_path);
    // A stored line turns back into the very text of its live task-log event; events[3] is the one
    // for the second line.
    EXPECT_EQ(common::task_log_json(logs[1]).dump(), events[3].payload_json);
    EXPECT_TRUE(registry_->list().empty());
}

// The finished row keeps the counts the run reported last, beside a result
// of the run's own; a run that reported none keeps its result as it was.
TEST_F(TaskFrameTest, TheFinishedRowKeepsTheLastReportedCounts) {
    // One run: the counters it reports, what its body returns, and the result text the row should
    // end with.
    struct Case {
        std::string name;
        // The values stand in constructor order. {3, 3, 0, 1, 0, 0, 2} has the seventh one set, so
        // it is stored as success 1 and unconfirmed 2.
        std::vector<run_frame::BatchCounters> reports;
        // When both exist, counts becomes one more member of this object, and the result's own
        // members stay.
        std::optional<std::string> result;
        // A failing body returns no result, yet its counts are still stored: {3, 3, 0, 1, 2, 0}
        // ends as success 1, errors 2.
        bool fails;
        std::optional<std::string> stored;
    } cases[] = {
        {"last report wins", {{4, 4, 0, 0, 0, 0}, {4, 4, 0, 0, 0, 4}}, std::nullopt, false,
         R"({"counts":{"total":4,"success":0,"errors":0,"skipped":4,"unconfirmed":0}})"},
        {"beside a result", {{2, 2, 0, 1, 1, 0}}, R"({"account_results":[]})", false,
         R"({"account_results":[],"counts":{"total":2,"success":1,"errors":1,"skipped":0,"unconfirmed":0}})"},
        {"failed run", {{3, 3, 0, 1, 2, 0}}, std::nullopt, true, R"({"counts":{"total":3,"success":1,"errors":2,"skipped":0,"unconfirmed":0}})"},
        {"unconfirmed items", {{3, 3, 0, 1, 0, 0, 2}}, std::nullopt, true,
         R"({"counts":{"total":3,"success":1,"errors":0,"skipped":0,"unconfirmed":2}})"},
        {"no report", {}, std::nullopt, false, std::nullopt},
        {"no report, a result", {}, R"({"account_results":[]})", false, R"({"account_results":[]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body refers to c and to the fixture by reference, so the loop must see the status
        // event before it moves to the next case.
        auto id = start_batch_task_with_result(
            services_, copy_spec(),
            [&](const std::string& task_id, const runtime::CancellationToken&)
                -> std::expected<std::optional<std::string>, TaskFailure> {
                run_frame::TaskReporter reporter{services_.window, task_id, history_, clock_};
                for (const auto& counters : c.reports) reporter.emit_progress(counters, 1, 1, 0);
                if (c.fails) return std::unexpected(TaskFailure(run_frame::RunFailure::because("批次处理失败")));
                return c.result;
            });
        (void)events_until_status(id);
        auto row = history_->get_history(id).value();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->status, c.fails ? "failed" : "success");
        // Both sides are optional: without a report and a result the column has to stay empty, not
        // hold zero counts.
        EXPECT_EQ(row->result_json, c.stored);
        EXPECT_FALSE(history_->take_counts(id)) << "the counts are not kept after the row is finished";
    }
}

TEST_F(TaskFrameTest, ErrorEndsFailedWithClosingLineOnlyAsBatchLog) {
    auto id = start_batch_task(services_, copy_spec(), [](const std::string&, const runtime::CancellationToken&) -> run_frame::RunResult<void> {
        return std::unexpected(run_frame::RunFailure::because("收集源文件失败: x"));
    });
    auto events = events_until_status(id);
    // A body that reports nothing leaves two events: the closing error line and the status. The
    // closing line has no task-log twin.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "batch-log-" + id);
    // Only the closing line carries the template's prefix. The status event and the row hold the
    // bare error text.
    EXPECT_EQ(events[0].payload_json, R"({"task_id":")" + id +
                                          R"(","timestamp":1700000000,"level":"error","message":"批量复制失败: 收集源文件失败: x","file_path":null})");
    // The end's notice can say what ended the task.
    EXPECT_EQ(events[1].payload_json, R"({"task_id":")" + id + R"(","status":"failed","error":"收集源文件失败: x"})");
    auto row = history_->get_history(id).value();
    EXPECT_EQ(row->status, "failed");
    EXPECT_EQ(row->error_message, "收集源文件失败: x");
    // The closing line is sent but not stored, so the log table stays empty.
    EXPECT_TRUE(history_->get_logs("batch", id, std::nullopt).value().empty());
}

TEST_F(TaskFrameTest, StopEndsCancelledWhileTheBodyWaits) {
    auto id = start_batch_task(services_, copy_spec(), [](const std::string&, const runtime::CancellationToken& token) -> run_frame::RunResult<void> {
        // wait_for returns true when the whole time has passed without a stop, and false as soon
        // as the token is cancelled. The hour is therefore never waited out here.
        if (token.wait_for(std::chrono::hours(1))) return {};
        return std::unexpected(run_frame::RunFailure::stop());
    });
    // The id is listed as soon as start_batch_task returns, so a stop can follow at once.
    EXPECT_EQ(registry_->list(), std::vector<std::string>{id});
    EXPECT_TRUE(registry_->cancel(id));
    // The first cancel takes the task out of the registry, so a second one finds nothing, even if
    // the body is still winding down.
    EXPECT_FALSE(registry_->cancel(id));
    EXPECT_TRUE(registry_->list().empty());
    auto events = events_until_status(id);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload_json, R"({"task_id":")" + id + R"(","status":"cancelled","error":"任务已取消"})");
    auto row = history_->get_history(id).value();
    EXPECT_EQ(row->status, "cancelled");
    EXPECT_EQ(row->error_message, "任务已取消");
}

TEST_F(TaskFrameTest, OtherErrorAfterStopIsCancelledAndSuccessAfterStopIsSuccess) {
    for (bool succeed : {false, true}) {
        // The promise holds the body back until the stop has been made, so both outcomes are
        // surely decided after it.
        std::promise<void> stopped;
        auto stopped_future = stopped.get_future().share();
        auto id = start_batch_task(services_, copy_spec(), [stopped_future, succeed](const std::string&, const runtime::CancellationToken&)
                                                               -> run_frame::RunResult<void> {
            stopped_future.wait();
            if (succeed) return {};
            return std::unexpected(run_frame::RunFailure::because("查询任务状态失败: x"));
        });
        // The order matters: released first, the body could end before the stop, and its error
        // would then count as a plain failure.
        registry_->cancel(id);
        stopped.set_value();
        auto events = events_until_status(id);
        auto row = history_->get_history(id).value();
        // After a stop, an error that is not a stop still ends the task as cancelled but keeps its
        // own text. A body that succeeds anyway is recorded as success.
        EXPECT_EQ(row->status, succeed ? "success" : "cancelled");
        if (!succeed) {
            EXPECT_EQ(row->error_message, "查询任务状态失败: x");
        }
    }
}

TEST_F(TaskFrameTest, ExceptionInBodyEndsFailed) {
    auto id = start_batch_task(services_, copy_spec(), [](const std::string&, const runtime::CancellationToken&) -> run_frame::RunResult<void> {
        // The exception must not escape the task: its what() text becomes the error, just as a
        // returned failure would.
        throw std::runtime_error("broken");
    });
    auto events = events_until_status(id);
    EXPECT_EQ(events.back().payload_json, R"({"task_id":")" + id + R"(","status":"failed","error":"broken"})");
    EXPECT_EQ(history_->get_history(id).value()->status, "failed");
}

TEST_F(TaskFrameTest, AFailedHistoryInsertStillRunsTheTask) {
    vextral::testing::LogCapture log;
    vextral::testing::TempDir no_schema;
    // The copy shares the hub and the registry with services_, so subscription_ still hears this
    // task; only the history is swapped for one without tables.
    auto services = services_;
    services.history = run_frame::TaskHistoryDb::create(no_schema.path(), clock_).value();
    auto id = start_batch_task(services, copy_spec(), [&](const std::string& task_id, const runtime::CancellationToken&) -> run_frame::RunResult<void> {
        // Lines are stored whether or not the row exists.
        run_frame::TaskReporter{services.window, task_id, history_, clock_}.info("照常运行");
        return {};
    });
    // The caller gets a full id although the row could not be inserted.
    ASSERT_EQ(id.size(), 36u);
    auto events = events_until_status(id);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].payload_json, R"({"task_id":")" + id + R"(","status":"success"})");
    // Here the lookup itself fails, which differs from a lookup that works and finds no row.
    EXPECT_FALSE(services.history->get_history(id));
    auto stored = history_->get_logs("batch", id, std::nullopt).value();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].level, "info");
    // Only the start is compared, since the database's own error text follows.
    EXPECT_THAT(log.records(), ::testing::Contains(::testing::StartsWith(
                                   "[vextral::commands::batch][ERROR] 保存执行历史失败: ")));
}

TEST_F(TaskFrameTest, AnErrorEndIsWrittenToTheSystemLog) {
    // The capture has to exist before the task starts, or the line could be missed.
    vextral::testing::LogCapture log;
    auto id = start_batch_task(services_, copy_spec(), [](const std::string&, const runtime::CancellationToken&) -> run_frame::RunResult<void> {
        return std::unexpected(run_frame::RunFailure::because("网盘空间不足，任务已终止"));
    });
    (void)events_until_status(id);
    EXPECT_THAT(log.records(), ::testing::Contains("[vextral::commands::batch][ERROR] 批量复制失败: 网盘空间不足，任务已终止"));
}

// Percentages are single precision, hence 33.333336 for 1 of 3. A total of 0 gives 0.0 instead of
// a division by zero, and 5 of 4 gives 125.0, so the value is not capped at 100.
TEST(TaskRecords, PercentageAndIds) {
    struct Case {
        std::uint32_t processed, total;
        const char* json;
    } cases[] = {{1, 3, "33.333336"}, {2, 3, "66.66667"}, {1, 2, "50.0"}, {3, 3, "100.0"}, {0, 0, "0.0"}, {5, 4, "125.0"}};
    for (const auto& c : cases) {
        run_frame::TaskProgress progress{"t", c.processed, c.total, 0, 0, 0, run_frame::progress_percentage(c.processed, c.total)};
        EXPECT_EQ(run_frame::task_progress_json(progress)["percentage"].dump(), c.json) << c.processed << "/" << c.total;
    }
    EXPECT_EQ(config_json_text({{"keywords", {"广告"}}, {"recursive", true}}), R"({"keywords":["广告"],"recursive":true})");
    auto a = new_task_id(), b = new_task_id();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    // In the 36-character form of a random UUID, index 14 is the version digit 4 and index 19 the
    // variant digit, one of 8, 9, a or b.
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
}

}  // namespace
