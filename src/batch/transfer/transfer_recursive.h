#pragma once
// Saving a share over the drive's per-request file limit: folder by folder,
// then the plain files in batches of the limit, at most 100 levels deep. A
// folder sent onto a folder of its name is merged into it, never replaced,
// and a file never replaces a folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/transfer/share_transfer.h"
#include "batch/transfer/transfer_run.h"

namespace vextral::batch {

// Saves `fs_ids` in one transfer; over the file-count limit, folder by folder
// and in batches of the limit. The save folder is read whole first: a file
// meeting a folder of its name is kept out (overwrite_rule.h), a folder
// meeting one is merged. False when nothing went to the drive because every
// entry was a file kept out so.
[[nodiscard]] TransferResult<bool> transfer_recursive(TransferRun& run, const BaiduTransferTargetAccount& account,
                                        const ShareContext& share, const std::vector<std::int64_t>& fs_ids,
                                        const std::vector<file_api::BaiduShareFileItem>& items,
                                        const std::string& save_path, const std::string& surl,
                                        std::uint32_t depth = 0,
                                        std::optional<std::int64_t> top_dir_fs_id = std::nullopt,
                                        const std::string& share_dir = {});

}  // namespace vextral::batch
