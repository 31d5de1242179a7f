#pragma once
// The drive credential slot of AppState: get_credentials, check_login_status
// and logout. Nothing fills the slot; the commands stay callable.

#include "app/command.h"

namespace vextral::commands {

app::CommandResult get_credentials(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult check_login_status(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult logout(const common::CommandArgs& args, app::CommandContext& context);

}  // namespace vextral::commands
