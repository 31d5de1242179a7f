#pragma once
// The share commands: the account's own share records and their cancelling,
// and the share monitor (configuration, snapshot collection, trends, the
// comparison of two days and the clean-up of old snapshots). All run on the
// command pool; the drive ones send one request per call except the
// collection, which reads every page of the records.

#include "app/command.h"

namespace vextral::commands::share {

app::CommandResult get_share_record(const app::CommandArgs& args, app::CommandContext& context);
app::CommandResult cancel_share_links(const app::CommandArgs& args, app::CommandContext& context);

app::CommandResult get_share_monitor_config(const app::CommandArgs& args, app::CommandContext& context);
app::CommandResult save_share_monitor_config(const app::CommandArgs& args, app::CommandContext& context);
app::CommandResult collect_share_snapshot(const app::CommandArgs& args, app::CommandContext& context);
app::CommandResult get_share_monitor_global_trend(const app::CommandArgs& args, app::CommandContext& context);
app::CommandResult get_share_monitor_available_dates(const app::CommandArgs& args, app::CommandContext& context);
app::CommandResult get_share_monitor_comparison(const app::CommandArgs& args, app::CommandContext& context);
app::CommandResult get_share_monitor_chart_data(const app::CommandArgs& args, app::CommandContext& context);
app::CommandResult cleanup_share_monitor_snapshots(const app::CommandArgs& args, app::CommandContext& context);

}  // namespace vextral::commands::share
