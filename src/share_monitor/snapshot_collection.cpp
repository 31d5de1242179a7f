#include "share_monitor/snapshot_collection.h"

#include <algorithm>

#include <fmt/format.h>

#include "drive_run/listing.h"

namespace vextral::share_monitor {
namespace {

constexpr std::int32_t kRecordsPerPage = 100;
// The drive's own count only sizes the list; a count beyond this is not believed up front.
constexpr std::int32_t kMostReserved = 100'000;

}  // namespace

std::expected<std::vector<ShareSnapshotEntry>, std::string> read_snapshot_entries(
    const file_api::FileApiClient& client, const file_api::Account& account) {
    std::vector<ShareSnapshotEntry> entries;
    auto fetch = [&](std::int32_t page) -> drive_run::CallResult<drive_run::Page<file_api::ShareRecordItem>> {
        auto answer = client.list_share_records(account, kRecordsPerPage, page);
        if (!answer) {
            return std::unexpected(drive_run::CallFailure::because(
                fmt::format("采集快照失败（第{}页）: {}", page, answer.error().message)));
        }
        if (answer->errno_code != 0) {
            return std::unexpected(drive_run::CallFailure::because(fmt::format("采集快照失败: errno={}", answer->errno_code)));
        }
        if (page == 1) entries.reserve(std::clamp(answer->count, 0, kMostReserved));
        return drive_run::Page<file_api::ShareRecordItem>{std::move(answer->list), answer->nextpage > 0};
    };
    auto read = drive_run::for_each_page({}, fetch, [&](std::vector<file_api::ShareRecordItem>& records) {
        for (auto& record : records) entries.push_back(snapshot_entry(std::move(record)));
        return true;
    });
    if (!read) {
        auto& failure = read.error();
        if (failure.listing_cut()) return std::unexpected(fmt::format("采集快照失败: 分享记录{}", failure.message));
        return std::unexpected(std::move(failure.message));
    }
    return entries;
}

}  // namespace vextral::share_monitor
