#pragma once
// Saves share links into drive accounts: each link verified and listed once
// through the first account, then saved into every account in turn. One
// instance serves every run and the smart link; each run's state is its
// TransferRun, the transfer itself is share_transfer and transfer_recursive.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/executor_parts.h"
#include "batch/transfer/share_link_records.h"
#include "batch/transfer/share_transfer.h"
#include "batch/transfer/transfer_recursive.h"
#include "batch/transfer/transfer_run.h"
#include "platform/event_hub.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::batch {

class BaiduTransferExecutor {
public:
    using Parts = ExecutorParts;
    static constexpr std::string_view kLogTarget = "vextral::batch::baidu_transfer_executor";

    explicit BaiduTransferExecutor(Parts parts);

    // Saves every link into every account, reading each share through the first account.
    [[nodiscard]] RunResult<void> execute(const platform::Window& window, const std::string& task_id,
                                               const std::vector<BaiduShareLink>& links,
                                               const std::vector<BaiduTransferTargetAccount>& accounts,
                                               const runtime::CancellationToken& token) const;

    // A run's state: its reporter, its stop, and how it opens a conversation per account.
    TransferRun start_run(const platform::Window& window, const std::string& task_id,
                          const runtime::CancellationToken& token) const;

    const std::shared_ptr<runtime::Clock>& clock() const { return parts_.clock; }
    // Where the drive's share links live, for a link formed from a short url.
    const std::string& drive_base() const { return parts_.client->base(); }

private:
    // The account's pacing id: its uk, or the stored account found by its cookie.
    std::string pacing_id(const BaiduTransferTargetAccount& account) const;

    Parts parts_;
};

}  // namespace vextral::batch
