/*
 * Sends a run's log lines, progress and status to the page and copies log lines to the history
 * store and the system log. TaskReporter::log builds one TaskLog and passes it to the batch or
 * sync sender, then to the program log. Everything sent goes through emit_event, whose false
 * result is at most logged, so the caller never sees a failed send. Progress counts are also noted
 * in the history object.
 */
#include "run_frame/task_events.h"

#include <fmt/format.h>

#include "platform/logging.h"

namespace vextral::run_frame {

namespace {
constexpr std::string_view kNotSent = "事件未能送出";
}

bool emit_event(const platform::Window& window, const std::string& name, const nlohmann::ordered_json& payload) {
    // A window without a hub counts as not sent, so callers need no null check of their own.
    return window.events && window.events->emit_ordered(name, payload);
}

void emit_task_log_event(const platform::Window& window, const std::string& task_id, const common::TaskLog& line) {
    emit_event(window, "task-log-" + task_id, common::task_log_json(line));
}

void emit_task_status_event(const platform::Window& window, const std::string& task_id, const TaskStatusEvent& status) {
    emit_event(window, "task-status-" + task_id, task_status_json(status));
}

void emit_task_progress_event(const platform::Window& window, const std::string& task_id, const TaskProgress& progress) {
    emit_event(window, "task-progress-" + task_id, task_progress_json(progress));
}

void emit_task_status(const platform::Window& window, const std::string& task_id, RunStatus status,
                      std::optional<std::string> error) {
    // The id is in the payload as well as in the event name.
    emit_task_status_event(window, task_id, {task_id, status, std::move(error)});
}

void emit_command_log(const platform::Window& window, const std::string& task_id, common::LogLevel level,
                      const std::string& message, std::int64_t now) {
    // The caller supplies the time, since there is no reporter and so no clock here.
    common::TaskLog line{task_id, now, std::string(common::level_word(level)), message, std::nullopt};
    if (!emit_event(window, "batch-log-" + task_id, common::task_log_json_with_null(line))) {
        logging::error("vextral::commands::batch", "发送日志失败: {}", kNotSent);
    }
}

namespace {

// The system log has no success level, so Success is written as Info. The return after the switch
// covers a value outside the enum.
logging::Level system_level(common::LogLevel level) {
    switch (level) {
        case common::LogLevel::Error: return logging::Level::Error;
        case common::LogLevel::Warning: return logging::Level::Warn;
        case common::LogLevel::Info:
        case common::LogLevel::Success: return logging::Level::Info;
    }
    return logging::Level::Info;
}

void write_program_log(const TaskReporter& reporter, common::LogLevel level, const common::TaskLog& line) {
    // An empty name switches the system-log copy off.
    if (reporter.program_log_name.empty()) return;
    logging::write(system_level(level), reporter.log_target,
                   fmt::format("[{}:{}] {}", reporter.program_log_name, reporter.task_id, line.message));
}

void send_batch_line(const TaskReporter& reporter, const common::TaskLog& line) {
    // Only this first event reports a failed send; the result of the "task-log-" event below is
    // dropped. Neither outcome keeps the line from being stored.
    if (!emit_event(reporter.window, "batch-log-" + reporter.task_id, common::task_log_json_with_null(line))) {
        logging::error(reporter.log_target, "发送日志失败: {}", kNotSent);
    }
    emit_task_log_event(reporter.window, reporter.task_id, line);
    // A reporter may have no history; its lines are then sent but not stored.
    if (reporter.history) {
        auto stored = reporter.history->insert_log("batch", reporter.task_id, line.timestamp, line.level, line.message,
                                                   line.file_path);
        if (!stored) logging::error(reporter.log_target, "保存日志失败: {}", stored.error());
    }
}

void send_sync_line(const TaskReporter& reporter, const common::TaskLog& line) {
    // A refused name or a page that is not listening is no failure of the run.
    emit_event(reporter.window, "baidu-sync-log-" + reporter.task_id, common::task_log_json(line));
    if (reporter.history) {
        auto stored = reporter.history->insert_log("sync", reporter.task_id, line.timestamp, line.level, line.message,
                                                   line.file_path);
        // A failed store is a warning for a sync run, where a batch run logs an error.
        if (!stored) logging::warn(reporter.log_target, "持久化日志失败: {}", stored.error());
    }
}

}  // namespace

void TaskReporter::log(common::LogLevel level, std::string message, std::optional<std::string> file_path) const {
    // The message and path are moved into `line`, so everything after this must read them from
    // there.
    common::TaskLog line{task_id, clock->unix_seconds(), std::string(common::level_word(level)), std::move(message),
                         std::move(file_path)};
    // A reporter without a task id (a scan the page asked for, with no task)
    // writes the system-log line only.
    if (!task_id.empty()) stream == LogStream::Sync ? send_sync_line(*this, line) : send_batch_line(*this, line);
    // Runs last and whatever happened above, so a line that was neither sent nor stored still
    // reaches the system log.
    write_program_log(*this, level, line);
}

drive_run::LogSink TaskReporter::drive_log() const {
    // The sink holds a copy of the reporter, and with it shared ownership of the history and
    // clock, so it may outlive the original. The view is copied into a string because log takes
    // ownership of its text. Lines written this way carry no file path.
    return [reporter = *this](common::LogLevel level, std::string_view message) { reporter.log(level, std::string(message)); };
}

void TaskReporter::emit_progress(const BatchCounters& counters, std::uint32_t current_batch, std::uint32_t total_batches,
                            std::int64_t started_at) const {
    // Without an id there is no event name to send under and no key to note the counts by.
    if (task_id.empty()) return;
    BatchProgress full{task_id, counters, current_batch, total_batches, started_at};
    if (!emit_event(window, "batch-progress-" + task_id, batch_progress_json(full))) {
        logging::error(log_target, "发送进度失败: {}", kNotSent);
    }
    emit_task_progress_event(window, task_id, task_progress(full));
    // Reached even when the events failed, so take_counts can still hand out the latest counts.
    if (history) history->note_counts(task_id, counters);
}

}  // namespace vextral::run_frame
