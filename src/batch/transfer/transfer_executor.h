#pragma once
// Saves share links into drive accounts: one paced, retried transfer with its
// wait, the split walk for shares over the drive's per-request file limit, the
// folders it creates, and the run over every link and account. One instance
// serves every run and the smart link; each run's state is its TransferRun.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/run_result.h"
#include "batch/executor_parts.h"
#include "batch/folder_merge.h"
#include "drive_run/drive_conversation.h"
#include "batch/task_events.h"
#include "batch/task_history.h"
#include "batch/transfer/share_link_records.h"
#include "file_api/file_api_client.h"
#include "pacing/live_batch_config.h"
#include "pacing/pacing_key.h"
#include "pacing/rate_limiter.h"
#include "platform/event_hub.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::batch {

template <typename T>
using TransferResult = std::expected<T, std::string>;

// What one share is, learned once per link and used for every account.
struct ShareContext {
    std::string sekey;
    std::string title;
    std::vector<std::int64_t> fs_ids;  // the top-level entries whose fs_id reads as an integer
    std::vector<file_api::BaiduShareFileItem> list;
    std::int64_t uk = 0;
    std::int64_t share_id = 0;
};

// What one task works with: where its lines go, its stop, and one drive
// conversation per account, opened when the account is first used.
struct TransferRun {
    using Open = std::function<std::unique_ptr<drive_run::DriveConversation>(const BaiduTransferTargetAccount&)>;

    TaskReporter reporter;
    runtime::CancellationToken token;
    Open open;
    // Set when any request of the run met an expired session.
    bool session_expired = false;
    std::map<std::string, std::unique_ptr<drive_run::DriveConversation>> conversations = {};  // by BDUSS

    bool stopped() const { return token.is_cancelled(); }
    void log(std::string_view level, std::string message, std::optional<std::string> path = std::nullopt) const {
        reporter.log(std::string(level), std::move(message), std::move(path));
    }
    drive_run::DriveConversation& drive(const BaiduTransferTargetAccount& account);
    // True once a request of the run for `account` met an expired session:
    // its cookies will not work again in this run.
    bool expired(const BaiduTransferTargetAccount& account) const;
    // Set when a stop came while a drive task of the run was still running.
    bool stopped_waiting = false;

    // Notes an expired session, or a stop during a drive task, met by `failure` and answers it.
    const CallFailure& note(const CallFailure& failure) {
        if (failure.session_expired()) session_expired = true;
        if (failure.drive_task_running) stopped_waiting = true;
        return failure;
    }
    // What the run says when a stop ends it.
    std::string stop_text() const {
        return std::string(stopped_waiting ? drive_run::kStoppedWaitingText : drive_run::kCancelledText);
    }
};

class BaiduTransferExecutor {
public:
    using Parts = ExecutorParts;
    static constexpr std::string_view kLogTarget = "vextral::batch::baidu_transfer_executor";

    explicit BaiduTransferExecutor(Parts parts);

    // Saves every link into every account, reading each share through the first account.
    [[nodiscard]] TransferResult<void> execute(const platform::Window& window, const std::string& task_id,
                                 const std::vector<BaiduShareLink>& links,
                                 const std::vector<BaiduTransferTargetAccount>& accounts,
                                 const runtime::CancellationToken& token) const;

    TransferRun start_run(const platform::Window& window, const std::string& task_id,
                          const runtime::CancellationToken& token) const;

    // One transfer request, paced and retried, then the wait for its drive task.
    // An answer comes back for errno 0 and for the file-count limit. A request
    // whose answer was lost is sent again only when the save folder holds none
    // of `names` (the entries' names) afterwards; otherwise it fails unconfirmed.
    [[nodiscard]] drive_run::CallResult<file_api::BaiduShareTransferResponse> transfer_and_wait(
        TransferRun& run, const BaiduTransferTargetAccount& account, const std::string& sekey,
        const std::vector<std::int64_t>& fs_ids, const std::string& save_path, const std::string& surl,
        std::int64_t shareid, std::int64_t from_uk, const std::vector<std::string>& names = {}) const;

    // Saves `fs_ids` in one transfer; over the file-count limit, folder by folder
    // and in batches of the limit.
    [[nodiscard]] TransferResult<void> transfer_recursive(TransferRun& run, const BaiduTransferTargetAccount& account,
                                            const ShareContext& share, const std::vector<std::int64_t>& fs_ids,
                                            const std::vector<file_api::BaiduShareFileItem>& items,
                                            const std::string& save_path, const std::string& surl,
                                            std::uint32_t depth = 0,
                                            std::optional<std::int64_t> top_dir_fs_id = std::nullopt,
                                            const std::string& share_dir = {}) const;

    // One create request for the full path; the caller does not look at the result.
    [[nodiscard]] TransferResult<void> ensure_dir(TransferRun& run, const BaiduTransferTargetAccount& account,
                                    const std::string& path) const;

    // The account's pacing id: its uk, or the stored account found by its cookie.
    std::string pacing_id(const BaiduTransferTargetAccount& account) const;
    const std::shared_ptr<runtime::Clock>& clock() const { return parts_.clock; }

private:
    // Where one level of a recursive transfer saves, and where it lies in the share.
    struct Place {
        std::string save_path;
        std::uint32_t depth = 0;
        std::optional<std::int64_t> top_dir_fs_id;
        std::string share_dir;
    };
    // What the save folder holds; a folder that is not there holds nothing.
    [[nodiscard]] TransferResult<FolderEntries> save_folder_entries(TransferRun& run, const BaiduTransferTargetAccount& account,
                                                      const std::string& save_path) const;
    // The entries in one transfer, split when the drive's file limit asks.
    [[nodiscard]] TransferResult<void> transfer_whole(TransferRun& run, const BaiduTransferTargetAccount& account,
                                        const ShareContext& share, const std::vector<std::int64_t>& fs_ids,
                                        const std::vector<file_api::BaiduShareFileItem>& items, const std::string& surl,
                                        const Place& place) const;
    // Entries of which some meet a folder of their name in the save folder:
    // such a folder is merged, its contents saved into the folder there; a
    // file is not saved over it.
    [[nodiscard]] TransferResult<void> transfer_merging(TransferRun& run, const BaiduTransferTargetAccount& account,
                                          const ShareContext& share, const std::vector<std::int64_t>& fs_ids,
                                          const std::vector<file_api::BaiduShareFileItem>& items,
                                          const std::string& surl, const Place& place, const FolderEntries& held) const;
    // The contents of the share's `folder` (an entry of the level at `place`)
    // saved into `target`; false when the folder is empty.
    [[nodiscard]] TransferResult<bool> transfer_folder_contents(TransferRun& run, const BaiduTransferTargetAccount& account,
                                                  const ShareContext& share, const file_api::BaiduShareFileItem& folder,
                                                  const std::string& target, const std::string& surl,
                                                  const Place& place) const;
    // Every entry of a share's sub-folder, page after page; neither paced nor retried.
    [[nodiscard]] TransferResult<std::vector<file_api::BaiduShareFileItem>> list_share_folder(
        TransferRun& run, const BaiduTransferTargetAccount& account, const ShareContext& share,
        const std::string& surl, const std::string& dir) const;
    [[nodiscard]] TransferResult<void> transfer_split(TransferRun& run, const BaiduTransferTargetAccount& account,
                                        const ShareContext& share, const std::vector<file_api::BaiduShareFileItem>& items,
                                        const std::string& save_path, const std::string& surl, std::uint32_t depth,
                                        std::optional<std::int64_t> top_dir_fs_id, const std::string& share_dir,
                                        std::int64_t limit) const;
    // Verifies and lists one share through the reading account.
    [[nodiscard]] drive_run::CallResult<ShareContext> read_share(TransferRun& run, const BaiduTransferTargetAccount& reader,
                                                   const BaiduShareLink& link) const;

    Parts parts_;
};

// The drive refused the request only for holding too many files.
bool is_transfer_limit_error(const file_api::BaiduShareTransferResponse& answer);
// The names of `items`, in order.
std::vector<std::string> entry_names(const std::vector<file_api::BaiduShareFileItem>& items);
// The file-count limit an answer names: target_file_nums_limit, else
// non_vip_limit, else 500; a limit below 1 counts as 500.
std::int64_t transfer_file_limit(const file_api::BaiduShareTransferResponse& answer);
// A share entry's fs_id as a signed 64-bit decimal ("+" or "-" allowed), if it is one.
std::optional<std::int64_t> read_fs_id(std::string_view text);

}  // namespace vextral::batch
