// One share transfer: the request under the retry rule with the transfer's own
// judge, then the wait for the drive task it started.
#include <algorithm>

#include <fmt/format.h>

#include "batch/transfer/call_sites.h"
#include "batch/transfer/transfer_executor.h"
#include "drive_run/listing.h"
#include "drive_run/task_wait.h"

namespace vextral::batch {
namespace {

using file_api::BaiduShareTransferResponse;
using namespace transfer_sites;

constexpr std::int32_t kCheckPageSize = 1000;

}  // namespace

drive_run::CallResult<BaiduShareTransferResponse> BaiduTransferExecutor::transfer_and_wait(
    TransferRun& run, const BaiduTransferTargetAccount& account, const std::string& sekey,
    const std::vector<std::int64_t>& fs_ids, const std::string& save_path, const std::string& surl,
    std::int64_t shareid, std::int64_t from_uk, const std::vector<std::string>& names) const {
    auto& drive = run.drive(account);
    // A transfer lost after sending is sent again only when none of its entries
    // arrived: a second transfer of a saved entry would save it twice.
    auto before_resend = [&] {
        if (names.empty()) return false;
        auto present = drive_run::folder_names(drive, kCheckSaveFolder, save_path, kCheckPageSize);
        if (!present) return false;
        return std::none_of(names.begin(), names.end(), [&](const auto& name) { return present->contains(name); });
    };
    auto answer = drive.write(
        kTransfer,
        [&](const file_api::FileApiClient& client, const drive_run::DriveAccount& a) {
            return client.transfer_share_files(a, {.surl = surl,
                                                  .sekey = sekey,
                                                  .share_id = shareid,
                                                  .sharer_uk = from_uk,
                                                  .fs_ids = fs_ids,
                                                  .save_path = save_path});
        },
        before_resend);
    if (!answer) return std::unexpected(run.note(answer.error()));
    if (!*answer) {
        return std::unexpected(CallFailure::unconfirmed_at(kTransfer.label));
    }
    auto& transfer = **answer;
    // The file-count limit goes back to the caller; task id 0 means the drive already finished.
    if (transfer.errno_code != 0 || transfer.task_id <= 0) return std::move(transfer);
    run.log("info", fmt::format("等待转存完成: task_id={}", transfer.task_id));
    auto status = drive_run::wait_for_drive_task(drive, transfer.task_id);
    if (!status) return std::unexpected(run.note(status.error()));
    if (status->status != "success") {
        return std::unexpected(CallFailure::because(fmt::format("转存任务失败: task_id={}", transfer.task_id)));
    }
    return std::move(transfer);
}

}  // namespace vextral::batch
