#pragma once
// The drive account a command names in its arguments: "bduss" and "stoken",
// and for a write "bdstoken", read in this order, so that the first missing
// or malformed one is the one the error names.

#include <functional>
#include <string>

#include "common/command_args.h"
#include "file_api/account.h"

namespace vextral::commands {

struct AccountArgs {
    bool with_bdstoken = false;  // the command writes, so the drive asks for the bdstoken too
    // Applied to each cookie as it is read; it throws common::ArgumentError to
    // refuse one. A command that keeps the account for later checks here what
    // its first request would otherwise find.
    std::function<void(const std::string& key, const std::string& value)> check_cookie;
};

file_api::Account account_of(const common::CommandArgs& args, const AccountArgs& what = {});

}  // namespace vextral::commands
