#include "run_frame/task_events.h"

#include <fmt/format.h>

#include "file_api/drive_error.h"
#include "platform/logging.h"

namespace vextral::run_frame {

namespace {
constexpr std::string_view kNotSent = "事件未能送出";
}

bool emit_event(const platform::Window& window, const std::string& name, const nlohmann::ordered_json& payload) {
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

void emit_task_status(const platform::Window& window, const std::string& task_id, const std::string& status,
                      std::optional<std::string> error) {
    emit_task_status_event(window, task_id, {task_id, status, std::move(error)});
}

void emit_command_log(const platform::Window& window, const std::string& task_id, const std::string& level,
                      const std::string& message, std::int64_t now) {
    common::TaskLog line{task_id, now, level, message, std::nullopt};
    if (!emit_event(window, "batch-log-" + task_id, common::task_log_json_with_null(line))) {
        logging::error("vextral::commands::batch", "发送日志失败: {}", kNotSent);
    }
}

namespace {

void write_program_log(const TaskReporter& reporter, const common::TaskLog& line) {
    if (reporter.program_log_name.empty()) return;
    auto system_level = line.level == "error"     ? logging::Level::Error
                        : line.level == "warning" ? logging::Level::Warn
                                                  : logging::Level::Info;
    logging::write(system_level, reporter.log_target,
                   fmt::format("[{}:{}] {}", reporter.program_log_name, reporter.task_id, line.message));
}

}  // namespace

void TaskReporter::log(const std::string& level, std::string message, std::optional<std::string> file_path) const {
    common::TaskLog line{task_id, clock->unix_seconds(), level, std::move(message), std::move(file_path)};
    // A reporter without a task id (a scan the page asked for, with no task)
    // writes the system-log line only.
    if (task_id.empty()) return write_program_log(*this, line);
    if (!emit_event(window, "batch-log-" + task_id, common::task_log_json_with_null(line))) {
        logging::error(log_target, "发送日志失败: {}", kNotSent);
    }
    emit_task_log_event(window, task_id, line);
    if (history) {
        auto stored = history->insert_log("batch", task_id, line.timestamp, line.level, line.message, line.file_path);
        if (!stored) logging::error(log_target, "保存日志失败: {}", stored.error());
    }
    write_program_log(*this, line);
}

void TaskReporter::emit_progress(const BatchCounters& counters, std::uint32_t current_batch, std::uint32_t total_batches,
                            std::int64_t started_at) const {
    if (task_id.empty()) return;
    BatchProgress full{task_id, counters, current_batch, total_batches, started_at};
    if (!emit_event(window, "batch-progress-" + task_id, batch_progress_json(full))) {
        logging::error(log_target, "发送进度失败: {}", kNotSent);
    }
    emit_task_progress_event(window, task_id, task_progress(full));
    if (history) history->note_counts(task_id, counters);
}

void emit_session_expired(const platform::Window& window) {
    emit_event(window, "baidu-session-expired", {{"message", file_api::kSessionExpiredText}});
}

void TaskReporter::tell_session_expired() const {
    if (!expiry_told->exchange(true)) emit_session_expired(window);
}

}  // namespace vextral::run_frame
