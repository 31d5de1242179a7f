#pragma once
// The settings page's rate-limit tab: show, save and reset the batch values and
// the rate table of batch_config.toml in the data folder. A save or reset also
// puts the table in force at once, in the live limiter and for new tasks.

#include <expected>
#include <filesystem>
#include <string>

#include "pacing/batch_config.h"
#include "services/command.h"

namespace vextral::commands::settings {

// The file's numbers laid over the built-in table; the built-in table when the
// file is missing or unreadable.
pacing::BatchConfig load_rate_limit_config(const std::filesystem::path& data_dir);
[[nodiscard]] std::expected<void, std::string> write_rate_limit_config(const std::filesystem::path& data_dir,
                                                         const pacing::BatchConfig& config);
// Removes the file; the built-in configuration on success.
[[nodiscard]] std::expected<pacing::BatchConfig, std::string> delete_rate_limit_config(const std::filesystem::path& data_dir);

// The argument `config`, read strictly; values that cannot pace are refused.
// Throws common::ArgumentError.
pacing::BatchConfig read_config_argument(const common::CommandArgs& args);

[[nodiscard]] services::CommandResult get_rate_limit_config(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult save_rate_limit_config(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult reset_rate_limit_config(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands::settings
