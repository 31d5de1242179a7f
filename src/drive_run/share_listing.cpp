#include "drive_run/share_listing.h"

#include "drive_run/missing_file_list.h"

namespace vextral::drive_run {

CallResult<file_api::BaiduShareListResponse> fetch_share_page(DriveConversation& drive, const CallSite& site,
                                                              const std::string& sekey, const std::string& surl,
                                                              const std::optional<ShareFolder>& folder,
                                                              std::int32_t page) {
    auto answer = drive.call(site, [&](const file_api::FileApiClient& client, const DriveAccount& a) {
        if (!folder) {
            return client.list_share_files(a.bduss, a.stoken, a.bdstoken, sekey, surl, std::nullopt, std::nullopt,
                                           std::nullopt, page);
        }
        return client.list_share_files(a.bduss, a.stoken, a.bdstoken, sekey, surl, folder->dir, folder->share_id,
                                       folder->sharer_uk, page);
    });
    if (answer && !answer->list_present) {
        return std::unexpected(CallFailure::because(missing_file_list(site.label)));
    }
    return answer;
}

CallResult<ShareListing> list_share(DriveConversation& drive, const CallSite& site, const std::string& sekey,
                                    const std::string& surl, const std::optional<ShareFolder>& folder) {
    ShareListing listing;
    auto listed = for_each_page(
        drive.token(),
        [&](std::int32_t page) -> CallResult<Page<file_api::BaiduShareFileItem>> {
            auto answer = fetch_share_page(drive, site, sekey, surl, folder, page);
            if (!answer) return std::unexpected(std::move(answer.error()));
            if (page == 1) {
                listing.title = std::move(answer->title);
                listing.share_id = answer->share_id;
                listing.uk = answer->uk;
            }
            return Page<file_api::BaiduShareFileItem>{std::move(answer->list), answer->page_full};
        },
        [&](std::vector<file_api::BaiduShareFileItem>& items) {
            listing.list.insert(listing.list.end(), std::make_move_iterator(items.begin()),
                                std::make_move_iterator(items.end()));
            return true;
        });
    if (!listed) return std::unexpected(std::move(listed.error()));
    return listing;
}

}  // namespace vextral::drive_run
