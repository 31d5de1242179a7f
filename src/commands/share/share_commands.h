#pragma once
// The share commands: the account's own share records and their cancelling,
// and the share monitor (configuration, snapshot collection, trends, the
// comparison of two days and the clean-up of old snapshots). All run on the
// command pool; the drive ones send one request per call except the
// collection, which reads every page of the records.

#include "services/command.h"

namespace vextral::commands::share {

[[nodiscard]] services::CommandResult get_share_record(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult cancel_share_links(const common::CommandArgs& args, services::CommandContext& context);

[[nodiscard]] services::CommandResult get_share_monitor_config(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult save_share_monitor_config(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult collect_share_snapshot(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult get_share_monitor_global_trend(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult get_share_monitor_available_dates(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult get_share_monitor_comparison(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult get_share_monitor_chart_data(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult cleanup_share_monitor_snapshots(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands::share
