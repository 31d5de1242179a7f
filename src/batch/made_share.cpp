#include "batch/made_share.h"

#include <algorithm>

#include <fmt/format.h>

namespace vextral::batch {
namespace {

// A share made by the lost request is among the newest; the first page is read.
constexpr std::int32_t kNewestRecords = 100;

constexpr drive_run::CallSite kShareRecords{.label = "核对分享记录", .api_key = "share_record", .run_log = true};

std::vector<std::int64_t> sorted(std::vector<std::int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

std::optional<MadeShare> find_made_share(drive_run::DriveConversation& drive, const std::vector<std::int64_t>& fs_ids,
                                         const std::string& pwd, const std::string& base_url) {
    auto records = drive.call(kShareRecords, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
        return client.list_share_records(a, kNewestRecords, 1);
    });
    if (!records) return std::nullopt;
    const auto wanted = sorted(fs_ids);
    for (const auto& record : records->list) {
        // Status 0 is a live share; the drive answers the password as it was set.
        if (record.status != 0 || record.passwd != pwd || sorted(record.fsIds) != wanted) continue;
        auto link = !record.shortlink.empty() ? record.shortlink : fmt::format("{}/s/{}", base_url, record.shorturl);
        return MadeShare{std::move(link), record.shareId};
    }
    return std::nullopt;
}

}  // namespace vextral::batch
