// One share transfer: the request under the retry rule with the transfer's own
// judge, then the wait for the drive task it started.
#include <fmt/format.h>

#include "batch/paced_drive_call.h"
#include "batch/transfer/transfer_executor.h"

namespace vextral::batch {
namespace {

constexpr int kPollLimit = 120;
// A status query only reads; one that fails on the network is repeated this
// often before the wait gives up.
constexpr int kQueryRetries = 3;

using file_api::BaiduShareTransferResponse;
using pacing::RetryError;

std::unexpected<RetryError> failure(std::string message) {
    return std::unexpected(RetryError{RetryError::Kind::Drive, std::move(message), std::nullopt});
}

std::unexpected<RetryError> cancelled() {
    return std::unexpected(RetryError{RetryError::Kind::Cancelled, std::string(kRunCancelledText), std::nullopt});
}

bool names_session_expiry(const RetryError& error) {
    return error.kind == RetryError::Kind::SessionExpired || error.message.find("SESSION_EXPIRED") != std::string::npos;
}

}  // namespace

std::expected<BaiduShareTransferResponse, RetryError> BaiduTransferExecutor::transfer_and_wait(
    TransferRun& run, const BaiduTransferTargetAccount& account, const std::string& sekey,
    const std::vector<std::int64_t>& fs_ids, const std::string& save_path, const std::string& surl,
    std::int64_t shareid, std::int64_t from_uk) const {
    auto call = paced(run, {pacing_id(account), "share_transfer"}, "转存", true);
    auto answer = paced_drive_call(
        call,
        [&] {
            return run.client.transfer_share_files(account.bduss, account.stoken, account.bdstoken, shareid, from_uk,
                                                   sekey, fs_ids, save_path, surl);
        },
        judge_transfer);
    if (!answer) {
        if (run.stopped()) return cancelled();
        if (names_session_expiry(answer.error())) run.session_expired = true;
        return std::unexpected(std::move(answer.error()));
    }
    // The file-count limit goes back to the caller; task id 0 means the drive already finished.
    if (answer->errno_code != 0 || answer->task_id <= 0) return std::move(*answer);
    run.log("info", fmt::format("等待转存完成: task_id={}", answer->task_id));
    return wait_for_transfer(run, account, std::move(*answer));
}

std::expected<BaiduShareTransferResponse, RetryError> BaiduTransferExecutor::wait_for_transfer(
    TransferRun& run, const BaiduTransferTargetAccount& account, BaiduShareTransferResponse answer) const {
    const auto task_id = answer.task_id;
    int network_failures = 0;
    for (int poll = 1; poll <= kPollLimit; ++poll) {
        auto status = run.client.query_task_status(account.bduss, account.stoken, task_id);
        if (run.stopped()) return cancelled();
        if (!status) {
            const auto& error = status.error();
            bool network = error.transport && pacing::is_network_error(*error.transport);
            if (!network || ++network_failures > kQueryRetries) {
                if (error.message.find("SESSION_EXPIRED") != std::string::npos) run.session_expired = true;
                return failure(fmt::format("查询任务状态失败: {}", error.message));
            }
        } else {
            network_failures = 0;
            if (status->status == "success") return answer;
            if (status->status == "failed") return failure(fmt::format("转存任务失败: task_id={}", task_id));
        }
        if (!clock()->sleep_for(run.polling_interval, run.token)) return cancelled();
    }
    return failure(fmt::format("转存任务轮询超时: taskid={} ({} 次)", task_id, kPollLimit));
}

}  // namespace vextral::batch
