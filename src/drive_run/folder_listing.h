#pragma once
// A folder of the account's own drive, read page by page as paged_listing
// says, each page one call of the caller's site. An answer with an errno the
// site takes as an answer (a refusal, a missing folder) ends the listing as a
// failure that carries the errno, worded "errno={} ({})"; an answer without
// its file list fails it too, worded by kMissingFileListReason.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive_run/drive_conversation.h"
#include "drive_run/paged_listing.h"
#include "file_api/file_records.h"

namespace vextral::drive_run {

using FolderPage = Page<file_api::FileItem>;

// One page of `dir`.
CallResult<FolderPage> fetch_folder_page(DriveConversation& drive, const CallSite& site, const std::string& dir,
                                         std::int32_t page, std::int32_t page_size);

template <typename OnPage>
CallResult<void> for_each_folder_page(DriveConversation& drive, const CallSite& site, const std::string& dir,
                                      std::int32_t page_size, OnPage&& on_page) {
    return for_each_page(
        drive.token(), [&](std::int32_t page) { return fetch_folder_page(drive, site, dir, page, page_size); },
        std::forward<OnPage>(on_page));
}

// Every entry of `dir`.
CallResult<std::vector<file_api::FileItem>> list_folder(DriveConversation& drive, const CallSite& site,
                                                        const std::string& dir, std::int32_t page_size);

// The names in `dir`, or nullopt when it could not be listed whole: what a
// check after a lost answer reads (see lost_answer.h).
std::optional<std::set<std::string>> folder_names(DriveConversation& drive, const CallSite& site,
                                                  const std::string& dir, std::int32_t page_size);

// True for the failure of a listing whose folder does not exist (errno -9).
inline bool is_missing_folder(const CallFailure& failure) { return failure.failed() && failure.last_errno == -9; }

}  // namespace vextral::drive_run
