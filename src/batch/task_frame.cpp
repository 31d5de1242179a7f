#include "batch/task_frame.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <span>
#include <stdexcept>

#include <fmt/format.h>

#include "batch/task_events.h"
#include "platform/logging.h"
#include "runtime/background_task.h"
#include "runtime/uncaught.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::commands::batch";

void fill_random(std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto got = getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        done += static_cast<std::size_t>(got);
    }
}

// Runs the body; an exception becomes the task's error text instead of leaving
// a "running" row and a registry entry behind.
std::expected<void, std::string> run_body(const BatchTaskBody& body, const runtime::CancellationToken& token,
                                          const std::string& task_id) {
    try {
        return body(task_id, token);
    } catch (...) {
        return std::unexpected(runtime::report_uncaught(fmt::format("batch task {}", task_id), std::current_exception()));
    }
}

void finish_task(const BatchTaskServices& services, const BatchTaskSpec& spec, const std::string& task_id,
                 const runtime::CancellationToken& token, const std::expected<void, std::string>& outcome) {
    services.registry->remove(task_id);
    if (outcome) {
        if (services.history) (void)services.history->finish(task_id, "success", std::nullopt, std::nullopt);
        emit_task_status(services.window, task_id, "success");
        return;
    }
    const auto& error = outcome.error();
    logging::error(kTarget, "{}", fmt::format(fmt::runtime(spec.failure_log), error));
    emit_command_log(services.window, task_id, "error", fmt::format(fmt::runtime(spec.failure_event), error),
                     services.clock->unix_seconds());
    std::string status = token.is_cancelled() ? "cancelled" : "failed";
    if (services.history) (void)services.history->finish(task_id, status, std::nullopt, error);
    emit_task_status(services.window, task_id, status);
}

}  // namespace

std::string new_task_id() {
    std::array<std::uint8_t, 16> b{};
    fill_random(b);
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                       b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                       b[15]);
}

std::string config_json_text(const nlohmann::json& config) {
    return config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string start_batch_task(const BatchTaskServices& services, BatchTaskSpec spec, BatchTaskBody body) {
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
