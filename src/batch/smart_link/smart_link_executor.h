#pragma once
// Smart links: each link saved into each account, the saved entries shared
// again from that account, and the pasted text rewritten per account with the
// new links and codes. One instance serves every smart-link task; its
// transfers go through the shared transfer executor.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "batch/smart_link/smart_link_records.h"
#include "run_frame/task_progress.h"
#include "batch/transfer/transfer_executor.h"

namespace vextral::batch {

class SmartLinkExecutor {
public:
    static constexpr std::string_view kLogTarget = "vextral::batch::smart_link_executor";

    explicit SmartLinkExecutor(std::shared_ptr<BaiduTransferExecutor> transfer);

    // Every account in turn, every link in each; the result is also sent as "task-result-{}".
    [[nodiscard]] RunResult<SmartLinkResult> execute(const platform::Window& window, const std::string& task_id,
                                                        const SmartLinkConfig& config,
                                                        const runtime::CancellationToken& token) const;

    // One link into one account: save what is not there yet, share it again.
    // A link that fails answers how, as a kind; the run words it.
    [[nodiscard]] RunResult<LinkMapping> process_link(TransferRun& run, const BaiduShareLink& link,
                                                      const BaiduTransferTargetAccount& account,
                                                      const std::string& share_pwd, std::int32_t share_period,
                                                      run_frame::BatchCounters& counters) const;

    // The fs_ids of the save folder's entries carrying the names this transfer wrote, in listing order.
    [[nodiscard]] StepResult<std::vector<std::int64_t>> list_target_dir(
        TransferRun& run, const BaiduTransferTargetAccount& account, const std::string& save_path,
        const std::unordered_set<std::string>& written) const;

private:
    [[nodiscard]] StepResult<std::vector<file_api::FileItem>> list_save_folder(
        TransferRun& run, const BaiduTransferTargetAccount& account, const std::string& dir,
        const drive_run::CallSite& site) const;

    std::shared_ptr<BaiduTransferExecutor> transfer_;
};

// The pasted text with every successful mapping's old link and code replaced.
std::string rewrite_text(const std::string& input_text, const std::vector<LinkMapping>& mappings);

}  // namespace vextral::batch
