/*
 * Builds an account from a command's arguments, running both cookies through the optional check;
 * the bdstoken is taken without it.
 */
#include "commands/account_args.h"

namespace vextral::commands {

file_api::Account account_of(const common::CommandArgs& args, const AccountArgs& what) {
    auto cookie = [&](const std::string& key) {
        auto value = args.text(key);
        if (what.check_cookie) what.check_cookie(key, value);
        return value;
    };
    file_api::Account account;
    // Separate statements fix the order: a refused bduss throws before stoken is read.
    account.bduss = cookie("bduss");
    account.stoken = cookie("stoken");
    if (what.with_bdstoken) account.bdstoken = args.text("bdstoken");
    return account;
}

}  // namespace vextral::commands
