#pragma once
// Decides when sync tasks run and owns every run while it lasts. A loop looks
// at the due tasks every 5 seconds (on the injected clock) and starts one run
// per task; the run-now command starts one at once; stop cancels one.
//
// One run per task, always: the loop and run-now claim the task's entry in
// `running_tasks` by one insert-if-absent before any store write, and the
// loop's start mark only takes a task that is still enabled and idle. A stop
// cancels the run's token but leaves its entry; the run removes it (its own,
// by identity) after writing the task's final status, so nothing can start
// the task again before the stopped run has ended. Run-now's enable and a
// stop's store write are serialised, and run-now gives way to a stop that
// came after its claim; a run's end is serialised with a stop too: the task
// ends enabled and idle or running, or disabled and stopped, never enabled
// yet stopped.
//
// The final status of a run: "stopped" without a next run time after a stop;
// otherwise "idle" with a next run time computed at the end (also when the
// executor could not be built, when there is no window, or when the program's
// exit cancelled the run). "baidu-sync-task-changed" (payload null) goes out
// when the loop starts a run, when any run ends and on every stop.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "baidu_sync/sync_db.h"
#include "baidu_sync/sync_executor.h"
#include "platform/event_hub.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::baidu_sync {

class BaiduSyncScheduler : public std::enable_shared_from_this<BaiduSyncScheduler> {
public:
    static constexpr auto kTickInterval = std::chrono::seconds(5);
    static constexpr auto kDeleteWait = std::chrono::seconds(10);
    static constexpr std::string_view kTaskChangedEvent = "baidu-sync-task-changed";
    static constexpr std::string_view kShuttingDownText = "程序正在退出";

    struct Parts {
        std::shared_ptr<BaiduSyncDb> db;
        std::shared_ptr<run_frame::TaskHistoryDb> history_db;
        std::shared_ptr<pacing::ApiRateLimiter> rate_limiter;
        std::shared_ptr<runtime::Clock> clock;
        SyncExecutorFactory executor_factory;  // empty: no executor installed
    };

    explicit BaiduSyncScheduler(Parts parts);

    // The window that carries events; runs need one to execute.
    void set_window(platform::Window window);
    // Repairs what the previous process left running, then starts the loop on
    // a thread of its own; the first look comes one interval later.
    void start();
    // Ends the loop and cancels every run, without waiting (the program's exit
    // then waits for background tasks). Such runs end "idle", not "stopped".
    void shutdown();

    // One look at the due tasks; the loop calls it once per interval.
    void tick();

    // Stops and disables the task in the store, then cancels its run, if any.
    [[nodiscard]] DbResult<void> stop_task(const std::string& id);
    // Starts a run at once: the id, or "任务不存在: {}", "任务正在运行中",
    // "程序正在退出", "窗口未设置" or the store's error. A stop that lands
    // before the run starts ends it at once, as a stop right after would.
    [[nodiscard]] std::expected<std::string, std::string> run_task_now(const std::string& id);
    // Deletes the task once no run of it is left, waiting up to `wait` on the
    // scheduler's clock; "任务正在停止，请稍后再删除" (nothing deleted) when the
    // run is still ending. No run can start while the rows go.
    [[nodiscard]] DbResult<void> delete_task_when_stopped(const std::string& id,
                                            runtime::Clock::Duration wait = kDeleteWait);

    std::optional<std::int64_t> compute_next_run(const BaiduSyncTask& task) const;
    bool is_running(const std::string& id) const;

private:
    struct RunEntry {
        runtime::CancellationToken token;  // the run's
        runtime::CancellationToken ended;  // cancelled once the run has written its end
        bool stop_requested = false;       // guarded by runs_mutex_
    };
    enum class RunKind { Scheduled, Manual };

    // The task's entry, new; null when it already has one (or after shutdown).
    std::shared_ptr<RunEntry> claim(const std::string& id);
    void release(const std::string& id, const std::shared_ptr<RunEntry>& entry);
    bool stop_requested(const std::shared_ptr<RunEntry>& entry) const;
    std::optional<platform::Window> window() const;
    void emit_task_changed(const std::optional<platform::Window>& window) const;
    void spawn_run(BaiduSyncTask task, std::shared_ptr<RunEntry> entry, std::optional<platform::Window> window,
                   RunKind kind);
    void run(const BaiduSyncTask& task, const std::shared_ptr<RunEntry>& entry,
             const std::optional<platform::Window>& window, RunKind kind);
    // Claims the task and checks its account; null when it is to be skipped.
    std::shared_ptr<RunEntry> claim_due_task(const BaiduSyncTask& task, std::int64_t now);
    void finish_run(const BaiduSyncTask& task, const std::shared_ptr<RunEntry>& entry,
                    const std::optional<platform::Window>& window, RunKind kind);

    Parts parts_;
    // Held around a stop's store write, run-now's enable and a run's end.
    std::mutex enable_or_stop_mutex_;
    mutable std::mutex runs_mutex_;
    std::map<std::string, std::shared_ptr<RunEntry>> running_tasks_;
    mutable std::mutex window_mutex_;
    std::optional<platform::Window> window_;
    runtime::CancellationToken loop_stop_;
    std::atomic<bool> shut_down_{false};
};

}  // namespace vextral::baidu_sync
