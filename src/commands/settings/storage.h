#pragma once
// How much disk space the program uses, and reclaiming it: get_storage_info,
// cleanup_logs, cleanup_all_data, cleanup_system_logs and open_log_dir.

#include <cstdint>
#include <filesystem>

#include "services/command.h"

namespace vextral::commands::settings {

// Bytes of all regular files below `folder`; symbolic links are neither counted
// nor followed, and what cannot be read counts 0.
std::uint64_t dir_size(const std::filesystem::path& folder);

[[nodiscard]] services::CommandResult get_storage_info(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult cleanup_logs(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult cleanup_all_data(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult cleanup_system_logs(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult open_log_dir(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands::settings
