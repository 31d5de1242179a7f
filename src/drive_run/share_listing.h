#pragma once
// A share's entries, read page by page as paged_listing says: the share's root
// (no folder), or one folder of it in the directory form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive_run/drive_conversation.h"
#include "drive_run/paged_listing.h"
#include "file_api/share_records.h"

namespace vextral::drive_run {

// Where a folder of a share is listed from.
struct ShareFolder {
    std::string dir;
    std::int64_t share_id = 0;
    std::int64_t sharer_uk = 0;
};

struct ShareListing {
    std::string title;        // of the root's first page
    std::int64_t share_id = 0;
    std::int64_t uk = 0;      // the sharer's
    std::vector<file_api::BaiduShareFileItem> list;
};

// One page; an answer without a list fails.
CallResult<file_api::BaiduShareListResponse> fetch_share_page(DriveConversation& drive, const CallSite& site,
                                                              const std::string& sekey, const std::string& surl,
                                                              const std::optional<ShareFolder>& folder,
                                                              std::int32_t page);

CallResult<ShareListing> list_share(DriveConversation& drive, const CallSite& site, const std::string& sekey,
                                    const std::string& surl, const std::optional<ShareFolder>& folder = std::nullopt);

}  // namespace vextral::drive_run
