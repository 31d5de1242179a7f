/*
 * Polls a drive task until it succeeds, fails or the wait runs out, and books the chunk that
 * depends on it. finish_accepted_chunk turns the error of wait_for_drive_task into counters, a log
 * line and the answer whether the run may go on.
 */
#include "batch/run/drive_task_wait.h"

#include <fmt/format.h>

#include "file_api/record_writer.h"

namespace vextral::batch {
namespace {
// One blip of the network must not book a chunk the drive may well finish.
constexpr int kNetworkRetries = 3;
}  // namespace

StepResult<void> wait_for_drive_task(DriveRun& run, std::int64_t taskid) {
    int network_failures = 0;
    // Only answered queries use up this budget. Failed ones are bounded by network_failures, which
    // starts again at 0 after each answer.
    for (int answered = 0; answered < kMaxStatusQueries;) {
        auto status = run.client.query_task_status(run.account.bduss, run.account.stoken, taskid);
        if (!status) {
            auto error = step_error(run, status.error());
            const auto& transport = status.error().transport;
            bool network = transport && pacing::is_network_error(*transport);
            // A stop or an expired session leaves before the network count, so neither is retried.
            if (error.kind != StepError::Kind::Failed) return std::unexpected(std::move(error));
            // Three network failures in a row are tolerated and the fourth ends the wait. Any
            // other failure ends it at once.
            if (!network || ++network_failures > kNetworkRetries) {
                return std::unexpected(StepError::failed(fmt::format("查询任务状态失败: {}", error.text)));
            }
        } else {
            ++answered;
            network_failures = 0;
            if (status->status == "success") return {};
            if (status->status == "failed") {
                return std::unexpected(
                    StepError::failed(fmt::format("任务执行失败: {}", file_api::debug_text(*status))));
            }
        }
        // A status other than the two above counts as still running. A network failure also comes
        // through here, so the repeated query waits one interval first.
        if (!run.clock->sleep_for(run.polling_interval(), run.token)) return std::unexpected(StepError::cancelled());
    }
    return std::unexpected(StepError::failed(fmt::format("轮询超时: taskid={} ({} 次)", taskid, kMaxStatusQueries)));
}

StepResult<bool> finish_accepted_chunk(DriveRun& run, std::int64_t taskid, std::uint32_t items,
                                       const std::function<std::string(const std::string& why)>& failure_line) {
    if (taskid == 0) return true;  // the drive did the work at once
    auto done = wait_for_drive_task(run, taskid);
    if (done) return true;
    // Must stay ahead of the booking: a stop says nothing about the chunk's result, so the
    // counters are left alone. An expired session is booked first and then ends the run.
    if (done.error().kind == StepError::Kind::Cancelled) return std::unexpected(std::move(done.error()));
    run.counters.errors += items;
    run.reporter.log("error", failure_line(done.error().text));
    if (done.error().kind == StepError::Kind::SessionExpired) return std::unexpected(std::move(done.error()));
    return false;
}

}  // namespace vextral::batch
