#pragma once
// What a snapshot of an account's shares is made of: every page of the
// account's share records, kept as the snapshot's entries only (the whole
// records, gathered into one growing list, cost as much again as reading
// them). The listing reads to the drive's last page; one that cannot be
// finished (too many pages, an empty or repeated page that claims more) fails
// the collection, for a snapshot that lacks shares would chart them as gone.

#include <expected>
#include <string>
#include <vector>

#include "file_api/account.h"
#include "file_api/file_api_client.h"
#include "share_monitor/share_monitor_db.h"

namespace vextral::share_monitor {

// Fails with the user's text ("采集快照失败…").
[[nodiscard]] std::expected<std::vector<ShareSnapshotEntry>, std::string> read_snapshot_entries(
    const file_api::FileApiClient& client, const file_api::Account& account);

}  // namespace vextral::share_monitor
