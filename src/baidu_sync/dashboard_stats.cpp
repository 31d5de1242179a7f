/*
 * Builds the dashboard's JSON answer, placing plain totals directly and passing the log and bucket
 * lists through the shared record writer.
 */
#include "baidu_sync/dashboard_stats.h"

#include "common/json_record_writer.h"

namespace vextral::baidu_sync {

nlohmann::ordered_json dashboard_stats_json(const BaiduSyncDashboardStats& stats) {
    // Created as an object, since a default JSON value would come out as null when no status was
    // counted.
    auto counts = nlohmann::ordered_json::object();
    for (const auto& [status, count] : stats.status_counts) counts[status] = count;
    return {{"total_tasks", stats.total_tasks},
            {"active_tasks", stats.active_tasks},
            {"total_files_synced", stats.total_files_synced},
            {"total_runs", stats.total_runs},
            {"recent_logs", common::to_json_value(stats.recent_logs)},
            {"daily_stats", common::to_json_value(stats.daily_stats)},
            {"status_counts", counts}};
}

}  // namespace vextral::baidu_sync
