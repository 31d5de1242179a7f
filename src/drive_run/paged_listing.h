#pragma once
// The one way a run reads a listing that comes in pages: the next page is
// asked while a page is full or the drive says it has more, and the listing
// ends at a short page without that. A drive that answers the same page again,
// an empty page that claims more, or a listing past kMaxListingPages pages
// ends the listing as failed (`listing_cut`), never as complete and never
// unbounded. Each page is one call of the caller's `fetch`, which paces it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "drive_run/call_failure.h"
#include "runtime/cancellation_token.h"

namespace vextral::drive_run {

inline constexpr std::int32_t kMaxListingPages = 10'000;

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

CallFailure cut_listing(std::string message);

// Hands each page's items to `on_page(std::vector<Item>&)`, which answers
// whether to read on (false: the caller has what it needs). `fetch(page)`
// answers CallResult<Page<Item>> for page numbers from 1.
template <typename Fetch, typename OnPage>
CallResult<void> for_each_page(const runtime::CancellationToken& token, Fetch&& fetch, OnPage&& on_page) {
    std::size_t previous = 0;
    for (std::int32_t page = 1; page <= kMaxListingPages; ++page) {
        if (token.is_cancelled()) return std::unexpected(CallFailure::stop());
        auto listed = fetch(page);
        if (!listed) return std::unexpected(std::move(listed.error()));
        auto& items = listed->items;
        if (items.empty() && listed->more) {
            return std::unexpected(cut_listing(fmt::format("第 {} 页为空却标明还有更多，未能列完", page)));
        }
        auto identity = page_identity(items);
        if (page > 1 && !items.empty() && identity == previous) {
            return std::unexpected(cut_listing(fmt::format("第 {} 页与上一页相同，未能列完", page)));
        }
        previous = identity;
        const bool more = listed->more;
        if (!on_page(items) || !more) return {};
    }
    return std::unexpected(cut_listing(fmt::format("超过 {} 页，未能列完", kMaxListingPages)));
}

// Every item of every page, in order.
template <typename Item, typename Fetch>
CallResult<std::vector<Item>> list_every_page(const runtime::CancellationToken& token, Fetch&& fetch) {
    std::vector<Item> all;
    auto listed = for_each_page(token, std::forward<Fetch>(fetch), [&](std::vector<Item>& items) {
        if (all.empty()) {
            all = std::move(items);
        } else {
            all.insert(all.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        }
        return true;
    });
    if (!listed) return std::unexpected(std::move(listed.error()));
    return all;
}

}  // namespace vextral::drive_run
