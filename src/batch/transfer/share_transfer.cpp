#include "batch/transfer/share_transfer.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "batch/transfer/call_sites.h"
#include "drive_run/listing.h"
#include "drive_run/task_wait.h"
#include "file_api/transfer_answer.h"

namespace vextral::batch {
namespace {

using file_api::BaiduShareTransferResponse;
using namespace transfer_sites;

constexpr std::int32_t kCheckPageSize = 1000;

}  // namespace

drive_run::CallResult<BaiduShareTransferResponse> transfer_and_wait(
    TransferRun& run, const BaiduTransferTargetAccount& account, const std::string& sekey,
    const std::vector<std::int64_t>& fs_ids, const std::string& save_path, const std::string& surl,
    std::int64_t shareid, std::int64_t from_uk, const std::vector<std::string>& names,
    const drive_run::FolderNames* held_before) {
    auto& drive = run.drive(account);
    // What a lost transfer did shows in the save folder. Sent again, a saved
    // entry would be saved twice, so only a transfer of which nothing arrived is.
    bool arrived = false;
    auto before_resend = [&] {
        if (names.empty()) return false;
        auto present = drive_run::folder_names(drive, kCheckSaveFolder, save_path, kCheckPageSize);
        if (!present) return false;
        auto here = [&](const std::string& name) { return present->contains(name); };
        if (std::none_of(names.begin(), names.end(), here)) return true;
        auto new_here = [&](const std::string& name) { return here(name) && !held_before->contains(name); };
        arrived = held_before && std::all_of(names.begin(), names.end(), new_here);
        return false;
    };
    auto answer = drive.write(
        kTransfer,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return client.transfer_share_files(a, {.surl = surl,
                                                  .sekey = sekey,
                                                  .share_id = shareid,
                                                  .sharer_uk = from_uk,
                                                  .fs_ids = fs_ids,
                                                  .save_path = save_path});
        },
        before_resend);
    if (!answer) return std::unexpected(run.meet(answer.error()));
    if (!*answer) {
        if (!arrived) return std::unexpected(CallFailure::unconfirmed_at(kTransfer.label));
        run.reporter.info(fmt::format("核对转存结果: {} 项已在 {} 中", names.size(), save_path));
        return BaiduShareTransferResponse{};  // errno 0, no task: the drive has done it
    }
    auto& transfer = **answer;
    // The file-count limit and named conflicts go back to the caller; task id 0 means the drive already finished.
    if (transfer.errno_code != 0 || transfer.task_id <= 0) return std::move(transfer);
    run.reporter.info(fmt::format("等待转存完成: task_id={}", transfer.task_id));
    auto status = drive_run::wait_for_drive_task(drive, transfer.task_id);
    if (!status) return std::unexpected(run.meet(status.error()));
    if (status->status != "success") {
        return std::unexpected(CallFailure::because(fmt::format("转存任务失败: task_id={}", transfer.task_id)));
    }
    return std::move(transfer);
}

bool is_transfer_limit_error(const file_api::BaiduShareTransferResponse& answer) {
    return drive_run::is_transfer_limit(answer.errno_code, file_api::transfer_reason(answer));
}

bool is_conflict_refusal(const file_api::BaiduShareTransferResponse& answer) {
    return answer.errno_code != 0 && !is_transfer_limit_error(answer) && !file_api::conflicting_names(answer).empty();
}

std::int64_t transfer_file_limit(const file_api::BaiduShareTransferResponse& answer) {
    constexpr std::int64_t kDefaultLimit = 500;
    auto limit = answer.target_file_nums_limit ? *answer.target_file_nums_limit
                 : answer.non_vip_limit        ? *answer.non_vip_limit
                                               : kDefaultLimit;
    return limit < 1 ? kDefaultLimit : limit;
}

std::vector<std::string> entry_names(const std::vector<file_api::BaiduShareFileItem>& items) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const auto& item : items) names.push_back(item.server_filename);
    return names;
}

std::optional<std::int64_t> read_fs_id(std::string_view text) {
    bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace vextral::batch
