#include "batch/task_frame.h"

#include <fmt/format.h>

#include "run_frame/task_events.h"
#include "platform/logging.h"
#include "platform/secure_random.h"
#include "runtime/background_task.h"
#include "runtime/uncaught.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::commands::batch";

// Runs the body; an exception becomes the task's error text instead of leaving
// a "running" row and a registry entry behind.
using Outcome = std::expected<std::optional<std::string>, TaskFailure>;

[[nodiscard]] Outcome run_body(const BatchTaskResultBody& body, const runtime::CancellationToken& token, const std::string& task_id) {
    try {
        return body(task_id, token);
    } catch (...) {
        return std::unexpected(TaskFailure(run_frame::RunFailure::because(
            runtime::report_uncaught(fmt::format("batch task {}", task_id), std::current_exception()))));
    }
}

// The row's result_json: the run's own result (an object) with the counts it
// reported last under "counts". A run that reported none keeps its result as it is.
std::optional<std::string> result_with_counts(const std::optional<std::string>& result,
                                              const std::optional<run_frame::BatchCounters>& counts) {
    if (!counts) return result;
    auto json = result ? nlohmann::ordered_json::parse(*result, nullptr, false) : nlohmann::ordered_json::object();
    if (!json.is_object()) return result;
    json["counts"] = run_frame::run_counts_json(*counts);
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void finish_row(const BatchTaskServices& services, const std::string& task_id, run_frame::RunStatus status,
                const std::optional<std::string>& result, const std::optional<std::string>& error) {
    if (!services.history) return;
    auto counts = services.history->take_counts(task_id);
    // The run's own row: a write that fails leaves it "running" until the next
    // start closes it, so the failure is said where it happened.
    if (auto finished = services.history->finish(task_id, status, result_with_counts(result, counts), error); !finished) {
        logging::error(kTarget, "保存执行历史失败: {}", finished.error());
    }
}

void finish_task(const BatchTaskServices& services, const BatchTaskSpec& spec, const std::string& task_id,
                 const runtime::CancellationToken& token, const Outcome& outcome) {
    services.registry->remove(task_id);
    if (outcome) {
        finish_row(services, task_id, run_frame::RunStatus::Success, *outcome, std::nullopt);
        run_frame::emit_task_status(services.window, task_id, run_frame::RunStatus::Success);
        return;
    }
    const auto error = outcome.error().failure.text();
    // A stop is the user's choice, not a fault.
    const bool stopped = token.is_cancelled();
    auto line = fmt::format(fmt::runtime(spec.failure_log), error);
    stopped ? logging::warn(kTarget, "{}", line) : logging::error(kTarget, "{}", line);
    run_frame::emit_command_log(services.window, task_id, stopped ? common::LogLevel::Warning : common::LogLevel::Error,
                     fmt::format(fmt::runtime(spec.failure_event), error), services.clock->unix_seconds());
    const auto status = stopped ? run_frame::RunStatus::Cancelled : run_frame::RunStatus::Failed;
    finish_row(services, task_id, status, outcome.error().result, error);
    run_frame::emit_task_status(services.window, task_id, status, error);
}

}  // namespace

std::string new_task_id() { return platform::random_uuid_v4(); }

std::string config_json_text(const nlohmann::json& config) {
    return config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string start_batch_task(const BatchTaskServices& services, BatchTaskSpec spec, BatchTaskBody body) {
    return start_batch_task_with_result(
        services, std::move(spec),
        [body = std::move(body)](const std::string& task_id, const runtime::CancellationToken& token) -> Outcome {
            auto done = body(task_id, token);
            if (!done) return std::unexpected(TaskFailure(std::move(done.error())));
            return std::nullopt;
        });
}

std::string start_batch_task_with_result(const BatchTaskServices& services, BatchTaskSpec spec,
                                         BatchTaskResultBody body) {
    auto task_id = new_task_id();
    runtime::CancellationToken token;
    services.registry->insert(task_id, token);
    if (services.history) {
        auto inserted = services.history->insert_running(task_id, "batch", spec.operation_type, config_json_text(spec.config));
        if (!inserted) logging::error(kTarget, "保存执行历史失败: {}", inserted.error());
    }
    runtime::spawn_background(fmt::format("batch-{}", spec.operation_type),
                              [services, spec = std::move(spec), body = std::move(body), task_id, token] {
                                  auto outcome = run_body(body, token, task_id);
                                  finish_task(services, spec, task_id, token, outcome);
                              });
    return task_id;
}

}  // namespace vextral::batch
