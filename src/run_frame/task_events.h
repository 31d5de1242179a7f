#pragma once
// The writers every run uses to speak to the interface: log lines, progress
// and the final status, each under a name that ends in the task id, and the
// run's reporter, which writes a line to the event, the store and the system
// log in one place. None of them fails towards its caller; a task never stops
// over an event.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "run_frame/task_progress.h"
#include "run_frame/task_history.h"
#include "common/log_level.h"
#include "common/task_log.h"
#include "drive_run/paced_call.h"
#include "platform/event_hub.h"
#include "runtime/clock.h"

namespace vextral::run_frame {

// Sends one event; false when it could not be handed to the hub.
bool emit_event(const platform::Window& window, const std::string& name, const nlohmann::ordered_json& payload);

void emit_task_log_event(const platform::Window& window, const std::string& task_id, const common::TaskLog& line);
void emit_task_status_event(const platform::Window& window, const std::string& task_id, const TaskStatusEvent& status);
void emit_task_progress_event(const platform::Window& window, const std::string& task_id, const TaskProgress& progress);

// The task's last event: "task-status-{}", with the text that ended it when it did not succeed.
void emit_task_status(const platform::Window& window, const std::string& task_id, RunStatus status,
                      std::optional<std::string> error = std::nullopt);
// A line sent as "batch-log-{}" only: not stored and not sent as "task-log-{}".
void emit_command_log(const platform::Window& window, const std::string& task_id, common::LogLevel level,
                      const std::string& message, std::int64_t now);

// Where the lines of the copy, move and rename runs go in the system log.
inline constexpr std::string_view kExecutorLogTarget = "vextral::batch::executor";

// Which events and stored rows a run's lines become.
enum class LogStream {
    Batch,  // "batch-log-{}", then "task-log-{}"; stored under the task type "batch"
    Sync,   // "baidu-sync-log-{}"; stored under the task type "sync"
};

// Where a task's log lines and progress go. `log_target` names the code that
// reports a failed send in the system log.
struct TaskReporter {
    platform::Window window;
    std::string task_id;
    std::shared_ptr<TaskHistoryDb> history;
    std::shared_ptr<runtime::Clock> clock;
    std::string_view log_target = kExecutorLogTarget;
    // When set, every line also goes to the system log as "[{name}:{task id}] {message}".
    std::string program_log_name = {};
    LogStream stream = LogStream::Batch;

    // The stream's events, then the stored row, then the system-log line when
    // the reporter has a program_log_name. A line that cannot be sent or
    // stored still goes to the others.
    void log(common::LogLevel level, std::string message, std::optional<std::string> file_path = std::nullopt) const;
    void info(std::string message, std::optional<std::string> file_path = std::nullopt) const {
        log(common::LogLevel::Info, std::move(message), std::move(file_path));
    }
    void success(std::string message, std::optional<std::string> file_path = std::nullopt) const {
        log(common::LogLevel::Success, std::move(message), std::move(file_path));
    }
    void warning(std::string message, std::optional<std::string> file_path = std::nullopt) const {
        log(common::LogLevel::Warning, std::move(message), std::move(file_path));
    }
    void error(std::string message, std::optional<std::string> file_path = std::nullopt) const {
        log(common::LogLevel::Error, std::move(message), std::move(file_path));
    }
    // What the run's drive conversations write their lines through.
    [[nodiscard]] drive_run::LogSink drive_log() const;
    // "batch-progress-{}", then "task-progress-{}".
    void emit_progress(const BatchCounters& counters, std::uint32_t current_batch, std::uint32_t total_batches,
                  std::int64_t started_at) const;
};

}  // namespace vextral::run_frame
