#include "drive_run/task_wait.h"

#include <fmt/format.h>

#include "platform/logging.h"

namespace vextral::drive_run {
namespace {

constexpr std::string_view kTarget = "vextral::drive_run::task_wait";
// Polls keep their own interval: they are retried by the rule, never held by the limiter.
constexpr CallSite kStatusQuery{.label = "查询任务状态失败", .api_key = ""};

// The stop of a wait: the task was started and has not ended.
CallFailure stopped_waiting() {
    auto failure = CallFailure::stop();
    failure.drive_task_running = true;
    return failure;
}

}  // namespace

CallResult<file_api::TaskStatusResponse> wait_for_drive_task(DriveConversation& drive, std::int64_t taskid,
                                                             int max_queries) {
    for (int answered = 0; answered < max_queries;) {
        if (drive.stopped()) return std::unexpected(stopped_waiting());
        auto status = drive.call(kStatusQuery, [&](const file_api::FileApiClient& client, const file_api::Account& account) {
            return client.query_task_status(account, taskid);
        });
        if (!status) {
            auto& failure = status.error();
            if (failure.cancelled()) return std::unexpected(stopped_waiting());
            // The rule's own refusals carry the label already; a failed request does not.
            if (failure.failed() && !failure.message.starts_with(kStatusQuery.label)) {
                failure.message = fmt::format("{}: {}", kStatusQuery.label, failure.message);
            }
            return std::unexpected(std::move(failure));
        }
        ++answered;
        logging::write(logging::Level::Debug, kTarget,
                       fmt::format("任务状态: taskid={}, status={}, task_errno={}", taskid, status->status,
                                   status->task_errno));
        if (status->is_finished()) return std::move(*status);
        if (!drive.clock().sleep_for(drive.polling_interval(), drive.token())) return std::unexpected(stopped_waiting());
    }
    return std::unexpected(CallFailure::because(fmt::format("轮询超时: taskid={} ({} 次)", taskid, max_queries)));
}

}  // namespace vextral::drive_run
