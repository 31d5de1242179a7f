#pragma once
// The commands of the maker-service account, one file per area: sign-in and
// registration, the session, the account (codes and profile), the server and
// public configuration, and the disclaimers.

#include "services/command.h"

namespace vextral::commands::auth {

using common::CommandArgs;
using services::CommandContext;
using services::CommandResult;

// sign_in_commands.cpp
[[nodiscard]] CommandResult auth_login(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult auth_register(const CommandArgs& args, CommandContext& context);

// session_commands.cpp
[[nodiscard]] CommandResult auth_check(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult auth_refresh_session(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult auth_logout(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult get_saved_login_info(const CommandArgs& args, CommandContext& context);

// account_commands.cpp
[[nodiscard]] CommandResult auth_send_code(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult auth_update_profile(const CommandArgs& args, CommandContext& context);

// server_config_commands.cpp
[[nodiscard]] CommandResult get_server_config(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult get_public_configs(const CommandArgs& args, CommandContext& context);

// disclaimer_commands.cpp
[[nodiscard]] CommandResult get_active_disclaimer(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult check_disclaimer_accepted(const CommandArgs& args, CommandContext& context);
[[nodiscard]] CommandResult accept_disclaimer(const CommandArgs& args, CommandContext& context);

// The session of the process; set up before any command runs.
services::AuthAppState& auth_state(CommandContext& context);

inline constexpr std::string_view kLogTarget = "vextral::commands::auth";

}  // namespace vextral::commands::auth
