#pragma once
// The drive-account commands: whose account a cookie pair opens, its
// membership and quota, and whether the pair still works. They store nothing;
// the interface saves the account itself.

#include "services/command.h"

namespace vextral::commands::account {

[[nodiscard]] services::CommandResult complete_baidu_login(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult get_baidu_account_info(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult validate_baidu_account(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands::account
