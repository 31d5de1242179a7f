#pragma once
// How much disk space the program uses, and reclaiming it: get_storage_info,
// cleanup_logs, cleanup_all_data, cleanup_system_logs and open_log_dir.

#include <cstdint>
#include <filesystem>

#include "app/command.h"

namespace vextral::commands::settings {

// Bytes of all regular files below `folder`; symbolic links are neither counted
// nor followed, and what cannot be read counts 0.
std::uint64_t dir_size(const std::filesystem::path& folder);

app::CommandResult get_storage_info(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult cleanup_logs(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult cleanup_all_data(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult cleanup_system_logs(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult open_log_dir(const common::CommandArgs& args, app::CommandContext& context);

}  // namespace vextral::commands::settings
