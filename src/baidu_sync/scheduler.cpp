/*
 * Runs sync tasks on background threads, started either by a polling loop or by a direct request.
 * Both ways claim an entry in `running_tasks_`, write the start to the store and hand the entry to
 * spawn_run; run() then calls the executor, and finish_run() writes the end and releases the
 * entry. Code that gets an entry from claim() must release it on every path that spawns no run, or
 * the task stays blocked. Where `enable_or_stop_mutex_` and `runs_mutex_` are held together, the
 * first is taken first; the reverse order could deadlock.
 */
#include "baidu_sync/scheduler.h"

#include <exception>

#include <fmt/format.h>

#include "baidu_sync/next_run.h"
#include "common/json_record_writer.h"
#include "platform/logging.h"
#include "runtime/background_task.h"

namespace vextral::baidu_sync {
namespace {

constexpr std::string_view kTarget = "vextral::baidu_sync::scheduler";

// The log texts of the two kinds of run.
struct RunTexts {
    std::string_view done;       // {id}
    std::string_view failed;     // {id} {error}
    std::string_view cancelled;  // {id}
    std::string_view next;       // {id} {next run time}
};
constexpr RunTexts kScheduledTexts{"同步任务完成: {}", "同步任务失败: {} - {}", "任务 {} 被取消，保持 stopped 状态",
                                   "任务 {} 完成，下次执行时间: {}"};
constexpr RunTexts kManualTexts{"手动同步任务完成: {}", "手动同步任务失败: {} - {}",
                                "手动任务 {} 被取消，保持 stopped 状态", "手动任务 {} 完成，下次执行时间: {}"};

// "None" or "Some(n)", as the log lines write an optional time.
std::string optional_time(const std::optional<std::int64_t>& value) { return common::debug_text(value); }

}  // namespace

BaiduSyncScheduler::BaiduSyncScheduler(Parts parts) : parts_(std::move(parts)) {}

void BaiduSyncScheduler::set_window(platform::Window window) {
    std::lock_guard lock(window_mutex_);
    window_ = std::move(window);
}

// Answers a copy, so callers emit and run without holding `window_mutex_`. A run keeps the copy it
// was started with, even if set_window replaces the window meanwhile.
std::optional<platform::Window> BaiduSyncScheduler::window() const {
    std::lock_guard lock(window_mutex_);
    return window_;
}

void BaiduSyncScheduler::emit_task_changed(const std::optional<platform::Window>& window) const {
    if (window) window->emit(std::string(kTaskChangedEvent), nullptr);
}

void BaiduSyncScheduler::start() {
    // Done before the loop's thread exists, so it cannot reset a run that this loop started. A
    // failure is only logged and the loop starts all the same.
    if (auto repaired = parts_.db->reset_running_tasks(); !repaired) {
        logging::error(kTarget, "重置同步任务状态失败: {}", repaired.error());
    }
    // The captured pointer keeps the scheduler alive until the loop ends; the object must already
    // be owned by a shared_ptr here, or shared_from_this throws.
    runtime::spawn_background("sync-scheduler", [self = shared_from_this()] {
        logging::info(kTarget, "百度同步调度器启动");
        while (self->parts_.clock->sleep_for(kTickInterval, self->loop_stop_)) {
            // Caught inside the loop, so that one failed look does not end the polling.
            try {
                self->tick();
            } catch (const std::exception& e) {
                logging::error(kTarget, "调度轮询出错: {}", e.what());
            }
        }
    });
}

void BaiduSyncScheduler::shutdown() {
    // Set before the lock is taken: a claim that still read false has its entry in the map by the
    // time the loop below gets the lock, and a later claim is refused, so no run misses its
    // cancel.
    shut_down_ = true;
    loop_stop_.cancel();
    std::lock_guard lock(runs_mutex_);
    // Leaves `stop_requested` false, which is how finish_run tells a program exit from a user's
    // stop.
    for (auto& [id, entry] : running_tasks_) entry->token.cancel();
}

std::shared_ptr<BaiduSyncScheduler::RunEntry> BaiduSyncScheduler::claim(const std::string& id) {
    std::lock_guard lock(runs_mutex_);
    if (shut_down_) return nullptr;
    // The insert is the test itself, so two callers cannot both win the same id. The null
    // placeholder is filled under the same lock, before another thread can see it.
    auto [it, inserted] = running_tasks_.try_emplace(id, nullptr);
    if (!inserted) return nullptr;
    it->second = std::make_shared<RunEntry>();
    return it->second;
}

void BaiduSyncScheduler::release(const std::string& id, const std::shared_ptr<RunEntry>& entry) {
    {
        std::lock_guard lock(runs_mutex_);
        auto it = running_tasks_.find(id);
        if (it != running_tasks_.end() && it->second == entry) running_tasks_.erase(it);
    }
    // Signalled only after the erase: a delete waiting on `ended` claims the id as soon as it
    // wakes, and would be refused if the old entry were still there.
    entry->ended.cancel();
}

bool BaiduSyncScheduler::is_running(const std::string& id) const {
    std::lock_guard lock(runs_mutex_);
    return running_tasks_.contains(id);
}

std::optional<std::int64_t> BaiduSyncScheduler::compute_next_run(const BaiduSyncTask& task) const {
    return compute_next_run_at(task.schedule_type, task.interval_seconds, task.cron_expression,
                               parts_.clock->unix_seconds());
}

void BaiduSyncScheduler::tick() {
    if (shut_down_) return;
    auto now = parts_.clock->unix_seconds();
    auto due = parts_.db->get_due_tasks(now);
    if (!due) {
        logging::error(kTarget, "查询到期同步任务失败: {}", due.error());
        return;
    }
    if (due->empty()) return;
    logging::info(kTarget, "发现 {} 个到期同步任务 (now={})", due->size(), now);

    // The pointers refer into `*due`, which must not grow or shrink until the last run is spawned.
    std::vector<std::pair<BaiduSyncTask*, std::shared_ptr<RunEntry>>> starting;
    for (auto& task : *due) {
        if (auto entry = claim_due_task(task, now)) starting.emplace_back(&task, std::move(entry));
    }
    std::vector<std::string> ids;
    for (const auto& [task, entry] : starting) ids.push_back(task->id);
    // Answers by position in `ids`, which follows `starting`, not `due`. With A, B and C due and B
    // already running, `starting` is A, C and marked[1] belongs to C.
    auto marked = parts_.db->mark_tasks_started(ids, parts_.clock->unix_seconds());
    auto current_window = window();
    for (std::size_t i = 0; i < starting.size(); ++i) {
        auto& [task, entry] = starting[i];
        if (!marked[i] || !*marked[i]) {
            release(task->id, entry);
            if (!marked[i]) logging::error(kTarget, "更新任务运行元数据失败: {}", marked[i].error());
            continue;  // not marked: a stop or an edit came first, or the write failed
        }
        emit_task_changed(current_window);
        spawn_run(std::move(*task), std::move(entry), current_window, RunKind::Scheduled);
    }
}

std::shared_ptr<BaiduSyncScheduler::RunEntry> BaiduSyncScheduler::claim_due_task(const BaiduSyncTask& task,
                                                                                 std::int64_t now) {
    auto entry = claim(task.id);
    if (!entry) {
        logging::info(kTarget, "任务 {} 已在运行中，跳过", task.id);
        return nullptr;
    }
    // Checked again after the claim, since the account may have changed since the query. The
    // skipped task is not marked, so a later look finds it again if it is still due.
    if (!parts_.db->is_account_active(task.account_uk)) {
        release(task.id, entry);
        logging::info(kTarget, "跳过同步任务 {}: 账户 {} 已停用", task.id, task.account_uk);
        return nullptr;
    }
    logging::info(kTarget, "调度任务: id={}, name={}, next_run_at={}, now={}", task.id, task.name,
                  optional_time(task.next_run_at), now);
    return entry;
}

std::expected<std::string, std::string> BaiduSyncScheduler::run_task_now(const std::string& id) {
    auto task = parts_.db->get_task(id);
    if (!task) return std::unexpected(task.error());
    if (!*task) return std::unexpected(fmt::format("任务不存在: {}", id));
    auto entry = claim(id);
    // A null entry has two causes, and the flag tells which text to answer.
    if (!entry) return std::unexpected(std::string(shut_down_ ? kShuttingDownText : "任务正在运行中"));
    auto refuse = [&](std::string text) {
        release(id, entry);
        return std::unexpected(std::move(text));
    };
    // Held from the stop check to the "running" write, so a stop falls wholly before it, and is
    // seen here, or wholly after it, and finds the entry to cancel.
    std::unique_lock enabling(enable_or_stop_mutex_);
    if (stop_requested(entry)) {
        // Stopped since the claim: the stop's disabled "stopped" stands.
        release(id, entry);
        return id;
    }
    if (auto enabled = parts_.db->enable_task(id); !enabled) return refuse(enabled.error());
    auto current_window = window();
    if (!current_window) return refuse("窗口未设置");
    if (auto marked = parts_.db->update_task_status(id, "running", std::nullopt); !marked) return refuse(marked.error());
    enabling.unlock();
    spawn_run(std::move(**task), std::move(entry), std::move(current_window), RunKind::Manual);
    return id;
}

bool BaiduSyncScheduler::stop_requested(const std::shared_ptr<RunEntry>& entry) const {
    std::lock_guard lock(runs_mutex_);
    return entry->stop_requested;
}

DbResult<void> BaiduSyncScheduler::stop_task(const std::string& id) {
    std::unique_lock stopping(enable_or_stop_mutex_);
    // The store comes first: if this write fails, the run is not cancelled and goes on as before.
    if (auto stopped = parts_.db->stop_task(id); !stopped) return stopped;
    {
        std::lock_guard lock(runs_mutex_);
        if (auto it = running_tasks_.find(id); it != running_tasks_.end()) {
            // Set while both locks are held; finish_run reads it under the first and so cannot
            // write "idle" over this stop.
            it->second->stop_requested = true;
            it->second->token.cancel();
            logging::info(kTarget, "已取消同步任务: {}", id);
        }
    }
    stopping.unlock();
    emit_task_changed(window());
    return {};
}

DbResult<void> BaiduSyncScheduler::delete_task_when_stopped(const std::string& id, runtime::Clock::Duration wait) {
    std::shared_ptr<RunEntry> running;
    {
        std::lock_guard lock(runs_mutex_);
        if (auto it = running_tasks_.find(id); it != running_tasks_.end()) running = it->second;
    }
    // Only waits; it does not cancel the run. With the default of 10 seconds, a run that ends
    // after 3 lets the delete go on then. The result is ignored because the claim below decides
    // whether the task is free.
    if (running) parts_.clock->sleep_for(wait, running->ended);
    // Holding the task's entry keeps any new run out while its rows go.
    auto hold = claim(id);
    if (!hold) return std::unexpected(std::string("任务正在停止，请稍后再删除"));
    auto deleted = parts_.db->delete_task(id);
    release(id, hold);
    return deleted;
}

void BaiduSyncScheduler::spawn_run(BaiduSyncTask task, std::shared_ptr<RunEntry> entry,
                                   std::optional<platform::Window> window, RunKind kind) {
    // The closure owns the task, entry and window, so the references that run() takes stay valid
    // for the whole run.
    runtime::spawn_background(fmt::format("sync-run-{}", task.id),
                              [self = shared_from_this(), task = std::move(task), entry = std::move(entry),
                               window = std::move(window), kind] { self->run(task, entry, window, kind); });
}

void BaiduSyncScheduler::run(const BaiduSyncTask& task, const std::shared_ptr<RunEntry>& entry,
                             const std::optional<platform::Window>& window, RunKind kind) {
    const auto& texts = kind == RunKind::Manual ? kManualTexts : kScheduledTexts;
    std::expected<std::unique_ptr<SyncExecutor>, std::string> executor =
        std::unexpected(std::string(kNoExecutorInstalled));
    // Covers the factory as well as the executor: an exception that got past here would skip
    // finish_run, leaving the task "running" in the store and its entry claimed.
    try {
        if (parts_.executor_factory) executor = parts_.executor_factory({parts_.db, parts_.history_db, parts_.rate_limiter});
        if (!executor) {
            // Recorded where the user looks, so the task does not sit there unexplained.
            logging::error(kTarget, "创建同步执行器失败: {}", executor.error());
            if (auto noted = parts_.db->update_last_execution(task.id, "failed", executor.error()); !noted) {
                logging::error(kTarget, "更新任务执行结果失败: {}", noted.error());
            }
        } else if (!window) {
            logging::warn(kTarget, "窗口未设置，跳过同步任务: {}", task.id);
        } else if (auto outcome = (*executor)->execute_sync_task(task, *window, entry->token)) {
            logging::info(kTarget, fmt::runtime(texts.done), task.id);
        } else {
            logging::error(kTarget, fmt::runtime(texts.failed), task.id, outcome.error().sync_record_text());
        }
    } catch (const std::exception& e) {
        logging::error(kTarget, fmt::runtime(texts.failed), task.id, e.what());
    }
    finish_run(task, entry, window, kind);
}

void BaiduSyncScheduler::finish_run(const BaiduSyncTask& task, const std::shared_ptr<RunEntry>& entry,
                                    const std::optional<platform::Window>& window, RunKind kind) {
    const auto& texts = kind == RunKind::Manual ? kManualTexts : kScheduledTexts;
    // A stop either lands before this end is written, and the end says
    // "stopped", or after it, and its own "stopped" stands.
    std::unique_lock ending(enable_or_stop_mutex_);
    if (stop_requested(entry)) {
        logging::info(kTarget, fmt::runtime(texts.cancelled), task.id);
        if (auto written = parts_.db->update_task_status(task.id, "stopped", std::nullopt); !written) {
            logging::error(kTarget, "更新任务完成状态失败: {}", written.error());
        }
    } else {
        // Counted from the clock now, not from when the run began, so a long run pushes the next
        // one back.
        auto next = compute_next_run(task);
        logging::info(kTarget, fmt::runtime(texts.next), task.id, optional_time(next));
        if (auto written = parts_.db->update_task_status(task.id, "idle", next); !written) {
            logging::error(kTarget, "更新任务完成状态失败: {}", written.error());
        }
    }
    ending.unlock();
    emit_task_changed(window);
    // Comes last, so a new claim succeeds only once the final status is written. is_running still
    // answers true while the event above goes out.
    release(task.id, entry);
}

}  // namespace vextral::baidu_sync
