#pragma once
// The share monitor's store: per account, a monitor configuration and the
// snapshots of its shares' counters. A snapshot is every row of one account
// with one snapshot_time. One connection behind one lock; dates are local
// calendar dates "YYYY-MM-DD" as SQLite's 'localtime' computes them.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "file_api/share_records.h"
#include "runtime/clock.h"

namespace vextral::share_monitor {

struct ShareMonitorConfig {
    std::int64_t account_uk = 0;
    bool enabled = false;
    std::int64_t interval_seconds = 3600;
};

struct ShareSnapshotEntry {
    std::int64_t share_id = 0;
    std::string shorturl;
    std::string typical_path;
    std::int32_t status = 0;
    std::int32_t expired_type = 0;
    std::int64_t v_cnt = 0;
    std::int64_t d_cnt = 0;
    std::int64_t t_cnt = 0;
};

struct ShareMetricsDelta {
    std::int64_t share_id = 0;
    std::string shorturl;
    std::string typical_path;
    std::int64_t v_cnt_delta = 0;
    std::int64_t d_cnt_delta = 0;
    std::int64_t t_cnt_delta = 0;
};

struct GlobalTrendPoint {
    std::int64_t time = 0;
    std::int64_t total_v_cnt = 0;
    std::int64_t total_d_cnt = 0;
    std::int64_t total_t_cnt = 0;
};

struct ShareSnapshot {
    std::int64_t snapshot_time = 0;
    std::vector<ShareSnapshotEntry> entries;
};

// What a clean-up removed: whole snapshots (one per collection time) and their rows.
struct SnapshotCleanup {
    std::int64_t snapshots = 0;
    std::int64_t rows = 0;
};

struct ShareSnapshotComparison {
    std::int64_t time_a = 0;
    std::int64_t time_b = 0;
    std::vector<ShareSnapshotEntry> entries_a;
    std::vector<ShareSnapshotEntry> entries_b;
    std::vector<ShareMetricsDelta> deltas;
    GlobalTrendPoint global_a;
    GlobalTrendPoint global_b;
    GlobalTrendPoint global_delta;
};

// What a snapshot keeps of a share record; its texts are moved, not copied.
ShareSnapshotEntry snapshot_entry(file_api::ShareRecordItem&& record);

// One row of a chart: the snapshot's time and the share's entry in it.
using ShareChartRow = std::pair<std::int64_t, ShareSnapshotEntry>;

template <typename T>
using MonitorResult = std::expected<T, std::string>;

class ShareMonitorDb {
public:
    // Opens vextral.db in `data_dir`; the tables must exist already.
    [[nodiscard]] static MonitorResult<std::shared_ptr<ShareMonitorDb>> create(const std::filesystem::path& data_dir,
                                                                 std::shared_ptr<runtime::Clock> clock);
    ShareMonitorDb(db::Connection connection, std::shared_ptr<runtime::Clock> clock);
    ShareMonitorDb(const ShareMonitorDb&) = delete;
    ShareMonitorDb& operator=(const ShareMonitorDb&) = delete;

    [[nodiscard]] MonitorResult<std::optional<ShareMonitorConfig>> get_config(std::int64_t account_uk);
    [[nodiscard]] MonitorResult<void> save_config(const ShareMonitorConfig& config);

    // One transaction: all rows or none. The snapshot's time is now, or one
    // second after the account's latest snapshot when that is not earlier, so
    // two saves never share a time and never merge into one snapshot.
    [[nodiscard]] MonitorResult<std::int64_t> save_snapshot(std::int64_t account_uk, std::span<const ShareSnapshotEntry> entries);
    [[nodiscard]] MonitorResult<std::int64_t> save_snapshot(std::int64_t account_uk,
                                              const std::vector<file_api::ShareRecordItem>& records);

    // Newest first.
    [[nodiscard]] MonitorResult<std::vector<std::string>> available_dates(std::int64_t account_uk);
    // The account's latest snapshot at or before the end of `date` (local 23:59:59).
    [[nodiscard]] MonitorResult<ShareSnapshot> snapshot_at_date(std::int64_t account_uk, const std::string& date);
    [[nodiscard]] MonitorResult<ShareSnapshotComparison> compare_snapshots(std::int64_t account_uk, const std::string& date_a,
                                                             const std::string& date_b);
    // Both ranges are closed; points and rows ascending by time.
    [[nodiscard]] MonitorResult<std::vector<GlobalTrendPoint>> global_trend(std::int64_t account_uk, std::int64_t start,
                                                              std::int64_t end);
    [[nodiscard]] MonitorResult<std::vector<ShareChartRow>> chart_data(std::int64_t account_uk, std::int64_t start, std::int64_t end,
                                                         std::optional<std::int64_t> share_id);
    // Keeps the `keep_count` newest snapshots of the account (negative: all);
    // answers how many snapshots, and rows of them, were deleted.
    [[nodiscard]] MonitorResult<SnapshotCleanup> cleanup_snapshots(std::int64_t account_uk, std::int64_t keep_count);

private:
    [[nodiscard]] MonitorResult<ShareSnapshot> snapshot_at_date_locked(std::int64_t account_uk, const std::string& date);

    std::mutex mutex_;
    db::Connection db_;
    std::shared_ptr<runtime::Clock> clock_;
};

}  // namespace vextral::share_monitor
