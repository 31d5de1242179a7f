#include "drive_run/listing.h"

#include "file_api/errno_message.h"

namespace vextral::drive_run {

std::string missing_file_list(std::string_view what, std::string_view folder, std::string_view reason) {
    if (folder.empty()) return fmt::format("{}失败: {}", what, reason);
    return fmt::format("{}失败（{}）: {}", what, folder, reason);
}

std::optional<std::string_view> unreadable_file_list(const file_api::FileListResponse& answer) {
    if (!answer.list_present) return kMissingFileListReason;
    if (answer.list_as_object) return kMalformedFileListReason;
    return std::nullopt;
}

CallResult<file_api::FileListResponse> call_folder_page(DriveConversation& drive, const CallSite& site,
                                                        const std::string& dir, std::int32_t page,
                                                        std::int32_t page_size) {
    return drive.call(site, [&](const file_api::FileApiClient& client, const file_api::Account& account) {
        return client.list_files(account, {.dir = dir, .page = page, .num = page_size});
    });
}

CallResult<FolderPage> fetch_folder_page(DriveConversation& drive, const CallSite& site, const std::string& dir,
                                         std::int32_t page, std::int32_t page_size) {
    auto listing = call_folder_page(drive, site, dir, page, page_size);
    if (!listing) return std::unexpected(std::move(listing.error()));
    if (auto code = listing->errno_code; code != 0) {
        auto failure = CallFailure::because(fmt::format("errno={} ({})", code, file_api::errno_message(code)));
        failure.last_errno = code;
        return std::unexpected(std::move(failure));
    }
    if (auto fault = unreadable_file_list(*listing)) return std::unexpected(CallFailure::because(std::string(*fault)));
    return FolderPage{std::move(listing->list), listing->page_full};
}

CallResult<std::vector<file_api::FileItem>> list_folder(DriveConversation& drive, const CallSite& site,
                                                        const std::string& dir, std::int32_t page_size, PageEnd end) {
    return list_every_page<file_api::FileItem>(
        drive.token(), [&](std::int32_t page) { return fetch_folder_page(drive, site, dir, page, page_size); }, end);
}

FolderNames names_of(const std::vector<file_api::FileItem>& entries) {
    FolderNames names;
    for (const auto& entry : entries) names.insert(entry.server_filename);
    return names;
}

std::optional<FolderNames> folder_names(DriveConversation& drive, const CallSite& site, const std::string& dir,
                                        std::int32_t page_size) {
    // Whole: a name missed beyond a short page would be taken for not done and sent twice.
    auto listing = list_folder(drive, site, dir, page_size, PageEnd::EmptyPage);
    if (!listing) return std::nullopt;
    return names_of(*listing);
}

CallResult<file_api::BaiduShareListResponse> call_share_page(DriveConversation& drive, const CallSite& site,
                                                             const std::string& sekey, const std::string& surl,
                                                             const std::optional<ShareFolder>& folder,
                                                             std::int32_t page) {
    return drive.call(site, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
        return client.list_share_files(a, {.surl = surl, .sekey = sekey, .folder = folder, .page = page});
    });
}

namespace {

// One page; an answer without a list fails.
CallResult<file_api::BaiduShareListResponse> fetch_share_page(DriveConversation& drive, const CallSite& site,
                                                              const std::string& sekey, const std::string& surl,
                                                              const std::optional<ShareFolder>& folder,
                                                              std::int32_t page) {
    auto answer = call_share_page(drive, site, sekey, surl, folder, page);
    if (answer && !answer->list_present) {
        return std::unexpected(CallFailure::because(missing_file_list(site.label)));
    }
    return answer;
}

}  // namespace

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
