#pragma once
// The auto-sync dashboard: totals over every task, and over the runs that
// started inside a range the latest 20 runs, runs per local day or hour, and
// runs per status.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "baidu_sync/run_records.h"

namespace vextral::baidu_sync {

struct BaiduSyncDailyStat {
    std::string date;  // "2024-05-01", or "2024-05-01 13:00" for hours, local time
    std::int32_t exec_count = 0;
    std::int64_t total_new = 0;
    std::int64_t total_skipped = 0;
    std::int64_t total_deleted = 0;
    std::int64_t total_failed = 0;
    std::int64_t total_renamed = 0;
    std::optional<double> avg_duration_ms;  // over the runs that have a duration; unrounded
};

struct BaiduSyncDashboardStats {
    std::int32_t total_tasks = 0;
    std::int32_t active_tasks = 0;  // enabled and running
    std::int64_t total_files_synced = 0;
    std::int64_t total_runs = 0;
    std::vector<SyncExecutionLog> recent_logs;  // newest first
    std::vector<BaiduSyncDailyStat> daily_stats;  // by label, ascending; only buckets with runs
    std::map<std::string, std::int64_t> status_counts;
};

nlohmann::ordered_json dashboard_stats_json(const BaiduSyncDashboardStats& stats);

}  // namespace vextral::baidu_sync

namespace vextral::common {

template <>
struct RecordTraits<baidu_sync::BaiduSyncDailyStat> {
    using R = baidu_sync::BaiduSyncDailyStat;
    static constexpr std::string_view name = "BaiduSyncDailyStat";
    static constexpr auto fields = std::make_tuple(
        field("date", &R::date), field("exec_count", &R::exec_count), field("total_new", &R::total_new),
        field("total_skipped", &R::total_skipped), field("total_deleted", &R::total_deleted),
        field("total_failed", &R::total_failed), field("total_renamed", &R::total_renamed),
        field("avg_duration_ms", &R::avg_duration_ms));
};

}  // namespace vextral::common
