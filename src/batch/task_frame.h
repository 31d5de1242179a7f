#pragma once
// The frame every batch task runs in: a fresh id and token in the registry, a
// "running" history row, the body on a thread of its own, and the common end
// (registry removal, the finished row, "task-status-{}" as the last event).
// Only here does a run's end become the text the user reads.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "batch/task_registry.h"
#include "run_frame/run_failure.h"
#include "run_frame/task_history.h"
#include "platform/event_hub.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::batch {

struct BatchTaskServices {
    platform::Window window;
    std::shared_ptr<run_frame::TaskHistoryDb> history;
    std::shared_ptr<BatchTaskRegistry> registry;
    std::shared_ptr<runtime::Clock> clock;
};

struct BatchTaskSpec {
    std::string operation_type;     // "copy", "move", "rename", ...
    nlohmann::json config;          // written with its keys in ascending order
    std::string failure_log;        // system-log text of an error end, "{}" = the error
    std::string failure_event;      // batch-log text of an error end
};

// Runs the task's work: success, or how it ended without going through.
using BatchTaskBody =
    std::function<run_frame::RunResult<void>(const std::string& task_id, const runtime::CancellationToken&)>;

// The end of a task that failed; a result it leaves all the same is stored as
// the row's result_json.
struct TaskFailure {
    TaskFailure(run_frame::RunFailure failure, std::optional<std::string> result = std::nullopt)
        : failure(std::move(failure)), result(std::move(result)) {}
    run_frame::RunFailure failure;
    std::optional<std::string> result;
};

// Like BatchTaskBody, for work that leaves a result to store as the row's
// result_json (the interface shows it again after a restart).
using BatchTaskResultBody = std::function<std::expected<std::optional<std::string>, TaskFailure>(
    const std::string& task_id, const runtime::CancellationToken&)>;

// Starts the task and returns its id at once.
std::string start_batch_task(const BatchTaskServices& services, BatchTaskSpec spec, BatchTaskBody body);
std::string start_batch_task_with_result(const BatchTaskServices& services, BatchTaskSpec spec,
                                         BatchTaskResultBody body);

// A random version-4 UUID from the system's CSPRNG.
std::string new_task_id();
// Compact, keys ascending, non-ASCII text unescaped.
std::string config_json_text(const nlohmann::json& config);

}  // namespace vextral::batch
