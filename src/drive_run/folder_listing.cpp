#include "drive_run/folder_listing.h"

#include <fmt/format.h>

#include "drive_run/missing_file_list.h"
#include "file_api/errno_message.h"

namespace vextral::drive_run {

CallResult<FolderPage> fetch_folder_page(DriveConversation& drive, const CallSite& site, const std::string& dir,
                                         std::int32_t page, std::int32_t page_size) {
    auto listing = drive.call(site, [&](const file_api::FileApiClient& client, const DriveAccount& account) {
        return client.list_files(account.bduss, account.stoken, dir, page, page_size);
    });
    if (!listing) return std::unexpected(std::move(listing.error()));
    if (auto code = listing->errno_code; code != 0) {
        auto failure = CallFailure::because(fmt::format("errno={} ({})", code, file_api::errno_message(code)));
        failure.last_errno = code;
        return std::unexpected(std::move(failure));
    }
    // Taken for an empty folder, an answer without its list would let a run
    // end "done" with nothing done.
    if (!listing->list_present) return std::unexpected(CallFailure::because(std::string(kMissingFileListReason)));
    return FolderPage{std::move(listing->list), listing->page_full};
}

CallResult<std::vector<file_api::FileItem>> list_folder(DriveConversation& drive, const CallSite& site,
                                                        const std::string& dir, std::int32_t page_size) {
    return list_every_page<file_api::FileItem>(
        drive.token(), [&](std::int32_t page) { return fetch_folder_page(drive, site, dir, page, page_size); });
}

std::optional<std::set<std::string>> folder_names(DriveConversation& drive, const CallSite& site,
                                                  const std::string& dir, std::int32_t page_size) {
    auto listing = list_folder(drive, site, dir, page_size);
    if (!listing) return std::nullopt;
    std::set<std::string> names;
    for (const auto& entry : *listing) names.insert(entry.server_filename);
    return names;
}

}  // namespace vextral::drive_run
