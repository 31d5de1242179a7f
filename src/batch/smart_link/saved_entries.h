#pragma once
// What a smart link shares again: only what this run's transfer saved into the
// save folder. An entry that already stood there under a share entry's name is
// the user's own and never goes into the new share.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "file_api/file_records.h"
#include "file_api/share_records.h"

namespace vextral::batch {

// The names the transfer wrote into the save folder: the last segment of every
// `to` path of the answer's extra.list when it has one (the drive may have
// renamed an entry), else `sent`, the names of the entries handed to the transfer.
std::unordered_set<std::string> names_written(const file_api::BaiduShareTransferResponse* answer,
                                              const std::vector<std::string>& sent);

// The fs_ids of the save folder's entries carrying a written name, in listing order.
std::vector<std::int64_t> saved_fs_ids(const std::vector<file_api::FileItem>& folder,
                                       const std::unordered_set<std::string>& written);

}  // namespace vextral::batch
