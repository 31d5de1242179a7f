#pragma once
// The drive credential slot of AppState: get_credentials, check_login_status
// and logout. Nothing fills the slot; the commands stay callable.

#include "services/command.h"

namespace vextral::commands {

[[nodiscard]] services::CommandResult get_credentials(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult check_login_status(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult logout(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands
