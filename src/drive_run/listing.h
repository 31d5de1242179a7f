#pragma once
// The listings a run reads, each page one paced call of the caller's site.
//
// Paging is one rule for every listing: the next page is asked while a page
// is full or the drive says it has more, and the listing ends at a short page
// without that. A reading that decides whether something may be overwritten
// reads on to an empty page instead (PageEnd::EmptyPage): a drive may end a
// page short while more follows, and a folder beyond that page would be
// replaced. A drive that answers the same page again, an empty page that
// claims more, or a listing past kMaxListingPages pages ends the listing as
// cut (CallFailure::Kind::ListingCut), never as complete and never unbounded.
//
// A folder of the account's own drive: an answer with an errno the site takes
// as an answer (a refusal, a missing folder) ends the listing as a failure
// that carries the errno, worded "errno={} ({})". A share: its root (no
// folder), or one folder of it in the directory form. An answer without its
// file list fails either, worded by kMissingFileListReason, and so does a
// folder listing whose list is no array (kMalformedFileListReason): taken for
// an empty folder, either would let a run end "done" with nothing done.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "drive_run/call_failure.h"
#include "drive_run/drive_conversation.h"
#include "drive_run/same_name.h"
#include "file_api/drive_queries.h"
#include "file_api/file_records.h"
#include "file_api/share_records.h"
#include "runtime/cancellation_token.h"

namespace vextral::drive_run {

inline constexpr std::int32_t kMaxListingPages = 10'000;

// The text for a listing answer without its file list (errno 0, yet no "list"
// or "records"): the drive changed its answer, or something else answered in
// its place. The user reads what failed and a plain reason, never a field name.
inline constexpr std::string_view kMissingFileListReason = "网盘返回了无法识别的应答（缺少文件列表）";

// The text for a folder listing whose list came as {} in place of an array.
inline constexpr std::string_view kMalformedFileListReason = "网盘返回了无法识别的应答（文件列表格式异常）";

// "{what}失败: {reason}", or "{what}失败（{folder}）: {reason}" when the folder is named.
[[nodiscard]] std::string missing_file_list(std::string_view what, std::string_view folder = {},
                                            std::string_view reason = kMissingFileListReason);

// Why a folder listing's answer (errno 0) cannot be read as the folder's
// entries, or nullopt when it can.
[[nodiscard]] std::optional<std::string_view> unreadable_file_list(const file_api::FileListResponse& answer);

// Where a listing ends: at the first page that is short without a word of
// more, or only at an empty page.
enum class PageEnd { ShortPage, EmptyPage };

template <typename Item>
struct Page {
    std::vector<Item> items;
    bool more = false;  // the page was full, or the drive said has_more
};

// A page's identity: its entries' ids and paths in order, hashed, so that a
// repeated page is seen without keeping the page itself.
template <typename Item>
std::size_t page_identity(const std::vector<Item>& items) {
    std::size_t seed = items.size();
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    for (const auto& item : items) {
        if constexpr (requires { item.shareId; }) {
            mix(std::hash<std::int64_t>{}(item.shareId));  // a share record
        } else if constexpr (std::is_arithmetic_v<std::decay_t<decltype(item.fs_id)>>) {
            mix(std::hash<std::int64_t>{}(static_cast<std::int64_t>(item.fs_id)));
            mix(std::hash<std::string_view>{}(item.path));
        } else {
            mix(std::hash<std::string_view>{}(item.fs_id));
            mix(std::hash<std::string_view>{}(item.path));
        }
    }
    return seed;
}

// Hands each page's items to `on_page(std::vector<Item>&)`, which answers
// whether to read on (false: the caller has what it needs). `fetch(page)`
// answers CallResult<Page<Item>> for page numbers from 1.
template <typename Fetch, typename OnPage>
[[nodiscard]] CallResult<void> for_each_page(const runtime::CancellationToken& token, Fetch&& fetch, OnPage&& on_page,
                                             PageEnd end = PageEnd::ShortPage) {
    std::size_t previous = 0;
    for (std::int32_t page = 1; page <= kMaxListingPages; ++page) {
        if (token.is_cancelled()) return std::unexpected(CallFailure::stop());
        auto listed = fetch(page);
        if (!listed) return std::unexpected(std::move(listed.error()));
        auto& items = listed->items;
        if (items.empty() && listed->more) {
            return std::unexpected(CallFailure::cut(fmt::format("第 {} 页为空却标明还有更多，未能列完", page)));
        }
        auto identity = page_identity(items);
        if (page > 1 && !items.empty() && identity == previous) {
            return std::unexpected(CallFailure::cut(fmt::format("第 {} 页与上一页相同，未能列完", page)));
        }
        previous = identity;
        const bool more = end == PageEnd::EmptyPage ? !items.empty() : listed->more;
        if (!on_page(items) || !more) return {};
    }
    return std::unexpected(CallFailure::cut(fmt::format("超过 {} 页，未能列完", kMaxListingPages)));
}

// Every item of every page, in order.
template <typename Item, typename Fetch>
[[nodiscard]] CallResult<std::vector<Item>> list_every_page(const runtime::CancellationToken& token, Fetch&& fetch,
                                                            PageEnd end = PageEnd::ShortPage) {
    std::vector<Item> all;
    auto listed = for_each_page(token, std::forward<Fetch>(fetch), [&](std::vector<Item>& items) {
        if (all.empty()) {
            all = std::move(items);
        } else {
            all.insert(all.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        }
        return true;
    }, end);
    if (!listed) return std::unexpected(std::move(listed.error()));
    return all;
}

// ---- a folder of the account's own drive

using FolderPage = Page<file_api::FileItem>;
// Names held in a folder, told apart as the drive tells them (same_name.h).
using FolderNames = std::set<std::string, NameOrder>;

// One page of `dir` as the drive answered it, for a caller that reads the
// errno and the list itself.
[[nodiscard]] CallResult<file_api::FileListResponse> call_folder_page(DriveConversation& drive, const CallSite& site,
                                                                      const std::string& dir, std::int32_t page,
                                                                      std::int32_t page_size);

// One page of `dir`.
[[nodiscard]] CallResult<FolderPage> fetch_folder_page(DriveConversation& drive, const CallSite& site,
                                                       const std::string& dir, std::int32_t page,
                                                       std::int32_t page_size);

template <typename OnPage>
[[nodiscard]] CallResult<void> for_each_folder_page(DriveConversation& drive, const CallSite& site,
                                                    const std::string& dir, std::int32_t page_size, OnPage&& on_page) {
    return for_each_page(
        drive.token(), [&](std::int32_t page) { return fetch_folder_page(drive, site, dir, page, page_size); },
        std::forward<OnPage>(on_page));
}

// Every entry of `dir`, to the end `end` names.
[[nodiscard]] CallResult<std::vector<file_api::FileItem>> list_folder(DriveConversation& drive, const CallSite& site,
                                                                      const std::string& dir, std::int32_t page_size,
                                                                      PageEnd end = PageEnd::ShortPage);

// The names of a listing's entries.
[[nodiscard]] FolderNames names_of(const std::vector<file_api::FileItem>& entries);

// The names in `dir`, or nullopt when it could not be listed whole: what a
// check after a lost answer reads (see lost_answer.h).
[[nodiscard]] std::optional<FolderNames> folder_names(DriveConversation& drive, const CallSite& site,
                                                      const std::string& dir, std::int32_t page_size);

// True for the failure of a listing whose folder does not exist (errno -9).
inline bool is_missing_folder(const CallFailure& failure) { return failure.failed() && failure.last_errno == -9; }

// The names in one folder, or nullopt when it could not be listed.
using ListNames = std::function<std::optional<FolderNames>(const std::string& dir)>;

// Lists each folder once, when it is first asked for.
class ListedFolders {
public:
    explicit ListedFolders(ListNames list) : list_(std::move(list)) {}

    // nullptr when the folder could not be listed.
    const FolderNames* names(const std::string& dir) {
        auto it = listed_.find(dir);
        if (it == listed_.end()) it = listed_.emplace(dir, list_(dir)).first;
        return it->second ? &*it->second : nullptr;
    }

private:
    ListNames list_;
    std::map<std::string, std::optional<FolderNames>> listed_;
};

// ---- a share

// Where a folder of a share is listed from.
using file_api::ShareFolder;

struct ShareListing {
    std::string title;        // of the root's first page
    std::int64_t share_id = 0;
    std::int64_t uk = 0;      // the sharer's
    std::vector<file_api::BaiduShareFileItem> list;
};

// One page as the drive answered it (the root's form without a folder).
[[nodiscard]] CallResult<file_api::BaiduShareListResponse> call_share_page(DriveConversation& drive,
                                                                           const CallSite& site,
                                                                           const std::string& sekey,
                                                                           const std::string& surl,
                                                                           const std::optional<ShareFolder>& folder,
                                                                           std::int32_t page);

[[nodiscard]] CallResult<ShareListing> list_share(DriveConversation& drive, const CallSite& site,
                                                  const std::string& sekey, const std::string& surl,
                                                  const std::optional<ShareFolder>& folder = std::nullopt);

}  // namespace vextral::drive_run
