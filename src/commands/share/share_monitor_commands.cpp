// The share monitor's commands: each reads its arguments and calls the store
// once, except the collection, which first reads the account's share records
// from the drive.
#include <algorithm>
#include <type_traits>

#include <fmt/format.h>

#include "commands/account_args.h"
#include "commands/drive_answer.h"
#include "commands/share/share_commands.h"
#include "commands/share/share_monitor_records.h"
#include "share_monitor/share_monitor_db.h"
#include "share_monitor/snapshot_collection.h"
#include "platform/logging.h"

namespace vextral::commands::share {
namespace {

// The log target for this file's messages about collecting snapshots.
constexpr std::string_view kTarget = "vextral::commands::share";
constexpr std::int64_t kDefaultRangeSeconds = 2'592'000;  // 30 days
// Together with the upper limit this forms an inclusive range: 60 and 2592000 seconds are
// accepted, 59 and 2592001 are not.
constexpr std::int64_t kMinIntervalSeconds = 60;
// A longer wait is no schedule anyone means, and near 2^63 the next time wraps.
constexpr std::int64_t kMaxIntervalSeconds = 30 * 24 * 3600;

// Dereferences the pointer held by the services without a test, so the store must be in place
// before any of these commands runs.
share_monitor::ShareMonitorDb& store_of(services::CommandContext& context) { return *context.services.share_monitor_db; }

// Turns a store result into a command's answer: an error gets the given text in front, a value
// becomes JSON, and a result without a value becomes null. Commands that reshape the value or
// answer with just a part of it do this by hand instead.
template <typename T>
services::CommandResult stored(share_monitor::MonitorResult<T> result, std::string_view failure) {
    if (!result) return services::command_error(fmt::format("{}: {}", failure, result.error()));
    // Decided at compile time, because for void there is no value to dereference and the other
    // branch would not compile.
    if constexpr (std::is_void_v<T>) {
        return nlohmann::ordered_json(nullptr);
    } else {
        return file_api::to_json_value(*result);
    }
}

// Each bound defaults on its own: the start to 30 days before now, the end to now.
std::pair<std::int64_t, std::int64_t> range_of(const common::CommandArgs& args, services::CommandContext& context) {
    // Read once, so both defaults refer to the same moment. At 1700000000 with neither argument
    // given the range is 1697408000 to 1700000000. A start later than the end is passed on
    // unchanged.
    auto now = context.services.clock->unix_seconds();
    return {args.optional_i64("startTime").value_or(now - kDefaultRangeSeconds),
            args.optional_i64("endTime").value_or(now)};
}

}  // namespace

services::CommandResult get_share_monitor_config(const common::CommandArgs& args, services::CommandContext& context) {
    return stored(store_of(context).get_config(args.i64("accountUk")), "获取监控配置失败");
}

services::CommandResult save_share_monitor_config(const common::CommandArgs& args, services::CommandContext& context) {
    auto config = file_api::read_from_json<share_monitor::ShareMonitorConfig>(args.record("config"));
    // A record that cannot be read is a bad argument and throws, whereas an interval out of range
    // below is an ordinary command error with its own message.
    if (!config) throw common::ArgumentError("config", config.error());
    // A shorter interval would have the page collect back to back.
    if (config->interval_seconds < kMinIntervalSeconds) {
        return services::command_error(fmt::format("保存监控配置失败: 采集间隔不能小于{}秒", kMinIntervalSeconds));
    }
    if (config->interval_seconds > kMaxIntervalSeconds) {
        return services::command_error(fmt::format("保存监控配置失败: 采集间隔不能超过{}秒", kMaxIntervalSeconds));
    }
    // Reached only with an interval in range, so the store is not called for a refused
    // configuration.
    return stored(store_of(context).save_config(*config), "保存监控配置失败");
}

services::CommandResult collect_share_snapshot(const common::CommandArgs& args, services::CommandContext& context) {
    // The two arguments serve different ends: the account selects whose records are read from the
    // drive, and account_uk is the key for the claim and the stored snapshot.
    auto account = account_of(args);
    auto account_uk = args.i64("accountUk");
    // Taken before the first request to the drive, so a second collection for the same account_uk
    // is turned away at once instead of reading all the pages again. The claim stays in this local
    // until the function returns, on the error paths as well.
    auto claim = context.services.share_collections->try_claim(account_uk);
    if (!claim) return services::command_error("采集快照失败: 该账户正在采集，请稍后");
    logging::info(kTarget, "开始采集分享快照: account_uk={}", account_uk);
    // All records are read before anything is stored, so a failed read saves no partial snapshot.
    auto records = share_monitor::read_snapshot_entries(drive_client(context), account);
    // The reader's error is passed on as it is, without the prefix that store errors get.
    if (!records) return services::command_error(std::move(records.error()));
    auto saved = store_of(context).save_snapshot(account_uk, *records);
    if (!saved) return services::command_error(fmt::format("保存快照失败: {}", saved.error()));
    logging::info(kTarget, "采集分享快照完成: account_uk={}, {} 条记录", account_uk, records->size());
    // The answer is the number of records handed to the store for this snapshot.
    return nlohmann::ordered_json(records->size());
}

services::CommandResult get_share_monitor_global_trend(const common::CommandArgs& args, services::CommandContext& context) {
    auto account_uk = args.i64("accountUk");
    // Shares its default range with the chart data, so without arguments both cover the same 30
    // days.
    auto [start, end] = range_of(args, context);
    return stored(store_of(context).global_trend(account_uk, start, end), "获取全局趋势失败");
}

services::CommandResult get_share_monitor_available_dates(const common::CommandArgs& args, services::CommandContext& context) {
    return stored(store_of(context).available_dates(args.i64("accountUk")), "获取可用日期失败");
}

services::CommandResult get_share_monitor_comparison(const common::CommandArgs& args, services::CommandContext& context) {
    auto account_uk = args.i64("accountUk");
    // Both dates go to the store as the text received; their form is not examined here.
    auto date_a = args.text("dateA");
    auto date_b = args.text("dateB");
    return stored(store_of(context).compare_snapshots(account_uk, date_a, date_b), "获取快照对比失败");
}

services::CommandResult get_share_monitor_chart_data(const common::CommandArgs& args, services::CommandContext& context) {
    auto account_uk = args.i64("accountUk");
    auto [start, end] = range_of(args, context);
    // Left empty when the argument is absent and passed on like that, so the store can tell "no
    // share given" from a particular id.
    auto share_id = args.optional_i64("shareId");
    auto rows = store_of(context).chart_data(account_uk, start, end, share_id);
    if (!rows) return services::command_error(fmt::format("获取图表数据失败: {}", rows.error()));
    auto answer = nlohmann::ordered_json::array();
    // Each row becomes an array of two, the time and then the entry as an object. The order of the
    // rows is the store's.
    for (const auto& [time, entry] : *rows) answer.push_back({time, file_api::to_json_value(entry)});
    return answer;
}

services::CommandResult cleanup_share_monitor_snapshots(const common::CommandArgs& args, services::CommandContext& context) {
    auto account_uk = args.i64("accountUk");
    auto keep_count = args.i64("keepCount");
    auto deleted = store_of(context).cleanup_snapshots(account_uk, keep_count);
    if (!deleted) return services::command_error(fmt::format("清理快照失败: {}", deleted.error()));
    // The number of snapshots removed, so the page can say what the clean-up did.
    return nlohmann::ordered_json(deleted->snapshots);
}

}  // namespace vextral::commands::share
