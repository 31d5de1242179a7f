#pragma once
// One share transfer: what a share is, the transfer request under the retry
// rule with the transfer's own judge, the wait for the drive task it started,
// and how its answer and the share's entries read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/transfer/transfer_run.h"
#include "drive_run/call_failure.h"
#include "drive_run/listing.h"
#include "file_api/file_api_client.h"

namespace vextral::batch {

// What one share is, learned once per link and used for every account.
struct ShareContext {
    std::string sekey;
    std::string title;
    std::vector<std::int64_t> fs_ids;  // the top-level entries whose fs_id reads as an integer
    std::vector<file_api::BaiduShareFileItem> list;
    std::int64_t uk = 0;
    std::int64_t share_id = 0;
};

// One transfer request, paced and retried, then the wait for its drive task.
// An answer comes back for errno 0, for the file-count limit (by its text or
// its counts) and for entries refused because the save folder holds their
// names. A request whose answer was lost is settled by reading the save
// folder whole: none of `names` (the entries' names) there, it is sent again;
// all of them there, none of which `held_before` (the names the folder held
// just before, when the caller read it) named, it is done and answers as a
// transfer the drive finished at once; anything else fails unconfirmed.
[[nodiscard]] drive_run::CallResult<file_api::BaiduShareTransferResponse> transfer_and_wait(
    TransferRun& run, const BaiduTransferTargetAccount& account, const std::string& sekey,
    const std::vector<std::int64_t>& fs_ids, const std::string& save_path, const std::string& surl,
    std::int64_t shareid, std::int64_t from_uk, const std::vector<std::string>& names = {},
    const drive_run::FolderNames* held_before = nullptr);

// The drive refused the request only for holding too many files, saying so in
// show_msg or by its counts.
bool is_transfer_limit_error(const file_api::BaiduShareTransferResponse& answer);
// The drive refused entries because the save folder holds entries of their
// names (and not for the file-count limit).
bool is_conflict_refusal(const file_api::BaiduShareTransferResponse& answer);
// The names of `items`, in order.
std::vector<std::string> entry_names(const std::vector<file_api::BaiduShareFileItem>& items);
// The file-count limit an answer names: target_file_nums_limit, else
// non_vip_limit, else 500; a limit below 1 counts as 500.
std::int64_t transfer_file_limit(const file_api::BaiduShareTransferResponse& answer);
// A share entry's fs_id as a signed 64-bit decimal ("+" or "-" allowed), if it is one.
std::optional<std::int64_t> read_fs_id(std::string_view text);

}  // namespace vextral::batch
