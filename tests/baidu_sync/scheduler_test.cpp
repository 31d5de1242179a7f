// The scheduler on a fake clock with the test executor.
#include <thread>

#include <gtest/gtest.h>

#include "baidu_sync/scheduler.h"
#include "baidu_sync/sync_fixture.h"
#include "run_frame/task_history.h"
#include "runtime/background_task.h"
#include "support/log_capture.h"
#include "support/test_executor.h"

using namespace vextral;
using namespace vextral::baidu_sync;
using namespace std::chrono_literals;

namespace {

// Each test makes its scheduler with build(), puts tasks into the store with due_task() and then
// drives the scheduler by calling tick() or by moving the fake clock. Runs go on as background
// tasks, so what a run wrote is read only after a wait for it.
class Scheduler : public ::testing::Test, protected vextral::testing::SyncStoreFixture {
protected:
    Scheduler() {
        add_account(11);
        subscription = hub->subscribe();
    }

    // The order counts. shutdown() cancels what still runs, lifting the block lets held executors
    // go on, and only then can the wait succeed; with the wait first, a held run would use up the
    // 10 s. The pointer is null when a test ends before build().
    ~Scheduler() override {
        if (scheduler) scheduler->shutdown();
        executors.block(false);
        EXPECT_TRUE(runtime::wait_for_background_tasks(10s));
    }

    // Without an executor the parts carry an empty factory, and without a window set_window() is
    // not called at all. These are the two incomplete set-ups whose refusals are tested below.
    void build(bool with_executor = true, bool with_window = true) {
        scheduler = std::make_shared<BaiduSyncScheduler>(BaiduSyncScheduler::Parts{
            .db = store,
            .history_db = run_frame::TaskHistoryDb::create(dir.path(), clock).value(),
            .rate_limiter = nullptr,
            .clock = clock,
            .executor_factory = with_executor ? executors.factory() : SyncExecutorFactory{},
        });
        if (with_window) scheduler->set_window(platform::Window{"main", hub});
    }

    // An enabled task due now.
    std::string due_task(std::int64_t next_run_at = kStart, std::optional<std::int64_t> interval = 600) {
        auto input = share_input();
        input.interval_seconds = interval;
        auto id = create(input);
        EXPECT_TRUE(store->enable_task(id));
        // A new task is scheduled one interval ahead, at kStart + 600, so its due time has to be
        // overwritten here. The default kStart equals the clock's time, which already counts as
        // due.
        EXPECT_TRUE(store->update_task_status(id, "idle", next_run_at));
        return id;
    }

    // A failed ASSERT in a helper returns from the helper only, so the test goes on after a
    // time-out, marked as failed.
    void wait_for_runs() { ASSERT_TRUE(runtime::wait_for_background_tasks(10s)); }

    // Reading empties the subscription, so a second call counts only what was sent since the first
    // one.
    int task_changed_events() {
        int count = 0;
        while (auto event = subscription->next(0ms)) count += event->name == "baidu-sync-task-changed";
        return count;
    }

    std::shared_ptr<platform::EventHub> hub = std::make_shared<platform::EventHub>();
    std::shared_ptr<platform::EventSubscription> subscription;
    vextral::testing::TestExecutors executors;
    std::shared_ptr<BaiduSyncScheduler> scheduler;
};

TEST_F(Scheduler, WithoutAnExecutorTheTaskReturnsToIdleAndSaysWhy) {
    build(false);
    auto id = due_task();
    scheduler->tick();
    wait_for_runs();
    auto stored = task(id);
    EXPECT_EQ(stored.status, "idle");
    // The failed start still moves the schedule on by one interval. Left at kStart, the task would
    // be due again at every tick.
    EXPECT_EQ(stored.next_run_at, kStart + 600);
    EXPECT_EQ(stored.last_run_at, kStart);
    EXPECT_EQ(stored.last_execution_status, "failed");
    EXPECT_EQ(stored.last_error_message, "同步执行器尚未安装");
    EXPECT_FALSE(scheduler->is_running(id));
    EXPECT_EQ(task_changed_events(), 2);
    // Run-now fails to build the same way and ends idle.
    EXPECT_EQ(scheduler->run_task_now(id).value(), id);
    wait_for_runs();
    EXPECT_EQ(task(id).status, "idle");
}

TEST_F(Scheduler, DueTasksStartEarliestFirstAndRunsEnd) {
    build();
    // The later task is created first, so the order in the log can come only from the due times
    // and not from insertion.
    auto later = due_task(kStart - 5);
    auto earlier = due_task(kStart - 50);
    // Due one second from now; the exact count of two log lines below proves that it was left
    // alone.
    due_task(kStart + 1);
    vextral::testing::LogCapture logs;
    scheduler->tick();
    wait_for_runs();
    std::vector<std::string> scheduled;
    for (const auto& line : logs.messages()) {
        if (line.starts_with("调度任务: ")) scheduled.push_back(line);
    }
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled[0], "调度任务: id=" + earlier + ", name=追剧, next_run_at=Some(" + std::to_string(kStart - 50) +
                                "), now=" + std::to_string(kStart));
    EXPECT_NE(scheduled[1].find(later), std::string::npos);
    for (const auto& id : {later, earlier}) {
        EXPECT_EQ(executors.started(id), 1);
        EXPECT_EQ(task(id).status, "idle");
        // The next run is counted from now and not from the missed time: the task due at kStart -
        // 50 gets kStart + 600, not kStart + 550.
        EXPECT_EQ(task(id).next_run_at, kStart + 600);
        EXPECT_EQ(task(id).last_execution_status, "success");
    }
    EXPECT_EQ(task_changed_events(), 4);
}

TEST_F(Scheduler, NothingRunsBeforeTheFirstIntervalAndTheLoopKeepsGoing) {
    build();
    auto id = due_task(kStart, 0);  // an interval of 0 is due again after every run
    scheduler->start();
    // The loop must be asleep before the clock moves. An advance made earlier would not count
    // towards its sleep, and the 4 s and 1 s below would no longer add up to one 5 s interval.
    clock->wait_for_sleepers(1);
    clock->advance(4s);
    clock->wait_for_sleepers(1);
    EXPECT_EQ(executors.started(id), 0);
    clock->advance(1s);
    ASSERT_TRUE(executors.wait_started(id, 1));
    // The run ends and the next tick starts it again.
    for (int i = 0; i < 50 && scheduler->is_running(id); ++i) std::this_thread::sleep_for(10ms);
    clock->wait_for_sleepers(1);
    // The first run must be over by this tick, because a tick skips a task that is still running.
    // Its interval of 0 has left it due at once.
    clock->advance(5s);
    ASSERT_TRUE(executors.wait_started(id, 2));
}

TEST_F(Scheduler, ARunningTaskIsNeverStartedTwice) {
    build();
    // Held executors keep the run open until release(), so both attempts at a second start meet a
    // run in progress.
    executors.block(true);
    auto id = due_task();
    scheduler->tick();
    ASSERT_TRUE(executors.wait_started(id, 1));
    EXPECT_EQ(scheduler->run_task_now(id).error(), "任务正在运行中");
    // Even when the store says idle and due (an edit meanwhile), the loop skips it.
    ASSERT_TRUE(store->update_task_status(id, "idle", kStart));
    vextral::testing::LogCapture logs;
    scheduler->tick();
    EXPECT_NE(logs.text().find("任务 " + id + " 已在运行中，跳过"), std::string::npos);
    executors.release();
    wait_for_runs();
    EXPECT_EQ(executors.most_at_once(id), 1);
}

TEST_F(Scheduler, AStoppedRunEndsStoppedAndNoSuccessorStartsBeforeItEnded) {
    build();
    executors.block(true);
    // A lingering run outlasts its cancel until release(). That keeps open the gap between the
    // stop and the end of the run, in which no successor may start.
    executors.linger(true);
    auto id = due_task();
    ASSERT_EQ(scheduler->run_task_now(id).value(), id);
    ASSERT_TRUE(executors.wait_started(id, 1));
    EXPECT_EQ(task(id).status, "running");
    // A start clears the due time, so a task has none while it runs.
    EXPECT_FALSE(task(id).next_run_at);
    EXPECT_EQ(task_changed_events(), 0);  // run-now itself sends none

    ASSERT_TRUE(scheduler->stop_task(id));
    // Until the stopped run has written its end, nothing starts the task again.
    EXPECT_EQ(scheduler->run_task_now(id).error(), "任务正在运行中");
    executors.release();
    wait_for_runs();
    auto stored = task(id);
    EXPECT_EQ(stored.status, "stopped");
    EXPECT_FALSE(stored.enabled);
    // The start took the due time away and a stopped run writes no new one. Stopping a task that
    // has no run keeps it, as the next test shows.
    EXPECT_FALSE(stored.next_run_at);
    EXPECT_EQ(stored.last_execution_status, "cancelled");
    EXPECT_EQ(executors.started(id), 1);
    EXPECT_EQ(task_changed_events(), 2);  // the stop and the end of the run

    // Run-now of the stopped, disabled task runs it, stoppable again, and a
    // run that is not stopped ends idle with a next run.
    ASSERT_EQ(scheduler->run_task_now(id).value(), id);
    ASSERT_TRUE(executors.wait_started(id, 2));
    ASSERT_TRUE(scheduler->stop_task(id));
    executors.release();
    wait_for_runs();
    EXPECT_EQ(task(id).status, "stopped");
    // With the block lifted the third run ends by itself, which leads to idle and a new due time
    // instead of stopped.
    executors.block(false);
    ASSERT_EQ(scheduler->run_task_now(id).value(), id);
    wait_for_runs();
    EXPECT_EQ(task(id).status, "idle");
    // The earlier stop had disabled the task; run-now enabled it again.
    EXPECT_TRUE(task(id).enabled);
    EXPECT_EQ(task(id).next_run_at, kStart + 600);
    EXPECT_EQ(executors.most_at_once(id), 1);
}

TEST_F(Scheduler, StopOfATaskWithoutARunKeepsItsNextRun) {
    build();
    auto id = due_task(kStart - 1);
    vextral::testing::LogCapture logs;
    ASSERT_TRUE(scheduler->stop_task(id));
    EXPECT_EQ(task(id).status, "stopped");
    EXPECT_EQ(task(id).next_run_at, kStart - 1);
    // No cancel is logged because there was no run to cancel. The one event below is for the
    // changed task.
    EXPECT_EQ(logs.text().find("已取消同步任务"), std::string::npos);
    EXPECT_EQ(task_changed_events(), 1);
    ASSERT_TRUE(scheduler->stop_task("no-such-task"));
    // Enabling is enough to bring a stopped task back: its old due time still stands, so the next
    // tick starts it without any other write.
    ASSERT_TRUE(store->enable_task(id));
    scheduler->tick();
    wait_for_runs();
    EXPECT_EQ(executors.started(id), 1);
}

TEST_F(Scheduler, WithoutAWindowScheduledRunsKeepTheirScheduleAndRunNowRefuses) {
    build(true, false);
    auto id = due_task();
    vextral::testing::LogCapture logs;
    scheduler->tick();
    wait_for_runs();
    EXPECT_EQ(executors.started(id), 0);
    EXPECT_NE(logs.text().find("窗口未设置，跳过同步任务: " + id), std::string::npos);
    EXPECT_EQ(task(id).status, "idle");
    EXPECT_EQ(task(id).next_run_at, kStart + 600);

    ASSERT_TRUE(store->stop_task(id));
    EXPECT_EQ(scheduler->run_task_now(id).error(), "窗口未设置");
    // The second refusal has the same text as the first. Had the first left its run registered,
    // this would say that the task is already running.
    EXPECT_EQ(scheduler->run_task_now(id).error(), "窗口未设置");
    EXPECT_TRUE(task(id).enabled);
    EXPECT_EQ(task(id).status, "idle");
    EXPECT_FALSE(scheduler->is_running(id));
    // The missing task is reported although the window is missing too, so the task is looked up
    // first.
    EXPECT_EQ(scheduler->run_task_now("missing").error(), "任务不存在: missing");
}

TEST_F(Scheduler, ShutdownCancelsRunsWhichGoBackToIdle) {
    build();
    executors.block(true);
    auto id = due_task();
    scheduler->start();
    // The fake clock stands still, so the loop started above stays in its first interval and this
    // direct tick starts the run.
    scheduler->tick();
    ASSERT_TRUE(executors.wait_started(id, 1));
    scheduler->shutdown();
    wait_for_runs();  // the loop has ended too
    auto stored = task(id);
    // A run cancelled by shutdown ends idle and enabled with a due time, unlike one cancelled by
    // stop_task(), so the task stays on schedule.
    EXPECT_EQ(stored.status, "idle");
    EXPECT_EQ(stored.next_run_at, kStart + 600);
    EXPECT_TRUE(stored.enabled);
    // Nothing starts after shutdown, and run-now says why.
    EXPECT_EQ(scheduler->run_task_now(id).error(), "程序正在退出");
}

TEST_F(Scheduler, DeletingWaitsForTheStoppedRun) {
    build();
    executors.block(true);
    auto id = due_task();
    ASSERT_EQ(scheduler->run_task_now(id).value(), id);
    ASSERT_TRUE(executors.wait_started(id, 1));
    ASSERT_TRUE(store->stop_task(id));  // the store says stopped, but the run has not seen a cancel

    // The call waits on the fake clock, which this thread has to advance, so it needs a thread of
    // its own. After 10 s it gives up and leaves the task in place.
    std::thread deleting([&] { EXPECT_EQ(scheduler->delete_task_when_stopped(id).error(), "任务正在停止，请稍后再删除"); });
    clock->wait_for_sleepers(1);
    clock->advance(10s);
    deleting.join();
    EXPECT_TRUE(store->get_task(id).value());

    ASSERT_TRUE(scheduler->stop_task(id));
    ASSERT_TRUE(scheduler->delete_task_when_stopped(id));
    EXPECT_FALSE(store->get_task(id).value());
    EXPECT_TRUE(store->list_execution_logs(id, std::nullopt).value().empty());
}

TEST_F(Scheduler, RunNowAgainstTicksNeverRunsATaskTwiceAtOnce) {
    build();
    auto id = due_task(kStart, 0);
    int started_now = 0;
    // Rounds do not wait for the run they start, so later ticks and run-now calls also meet runs
    // in progress. The counter is written by the other thread but read only after the last join.
    for (int round = 0; round < 1000; ++round) {
        std::thread now([&] { started_now += scheduler->run_task_now(id).has_value(); });
        scheduler->tick();
        now.join();
    }
    wait_for_runs();
    EXPECT_EQ(executors.most_at_once(id), 1);
    EXPECT_GT(started_now, 0);
}

TEST_F(Scheduler, AStopRacingRunNowNeverLeavesTheTaskEnabledYetStopped) {
    build();
    auto id = due_task();
    int stopped_rounds = 0;
    for (int round = 0; round < 1000; ++round) {
        // Every round begins with a disabled, stopped task. If the stop takes effect last, the
        // task ends disabled and stopped; if run-now does, it ends enabled and idle. A mix of the
        // two is the failure looked for.
        ASSERT_TRUE(store->stop_task(id));
        std::thread stop([&] { EXPECT_TRUE(scheduler->stop_task(id)); });
        auto started = scheduler->run_task_now(id);
        // Joined before the ASSERT below, which returns from the test on failure; destroying a
        // thread that is still joinable would terminate the program.
        stop.join();
        ASSERT_TRUE(started) << started.error();
        wait_for_runs();
        auto stored = task(id);
        ASSERT_FALSE(stored.enabled && stored.status == "stopped") << "round " << round;
        ASSERT_EQ(stored.enabled, stored.status != "stopped") << "round " << round << ": " << stored.status;
        stopped_rounds += !stored.enabled;
    }
    // Shows that the stop took effect last at least once, so that the checks above did not see one
    // outcome only.
    EXPECT_GT(stopped_rounds, 0);
    EXPECT_EQ(executors.most_at_once(id), 1);
}

}  // namespace
