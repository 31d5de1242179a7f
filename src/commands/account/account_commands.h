#pragma once
// The drive-account commands: whose account a cookie pair opens, its
// membership and quota, and whether the pair still works. They store nothing;
// the interface saves the account itself.

#include "app/command.h"

namespace vextral::commands::account {

app::CommandResult complete_baidu_login(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult get_baidu_account_info(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult validate_baidu_account(const common::CommandArgs& args, app::CommandContext& context);

}  // namespace vextral::commands::account
