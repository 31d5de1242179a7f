/*
 * Answers the interface's questions about a drive account straight from the cookie pair in the
 * arguments. Login and account information share read_account, which asks the drive for the user
 * and then the quota, and builds an answer only when both succeed; they differ just in how much is
 * logged. Validation takes a shorter path and answers with a plain boolean. Each command builds
 * its account afresh from its arguments, so no account state passes from one call to the next.
 */
#include "commands/account/account_commands.h"

#include <fmt/format.h>

#include "baidu_api/baidu_client.h"
#include "commands/account_args.h"
#include "platform/logging.h"

namespace vextral::commands::account {
namespace {

constexpr std::string_view kLogTarget = "vextral::commands::account";

// The BaiduAccountInfo answer; it repeats the pair so that the interface
// stores exactly the pair the information was read with.
nlohmann::ordered_json account_info(const baidu_api::UserInfoData& user, const baidu_api::QuotaResponse& quota,
                                    const file_api::Account& account) {
    // is_valid is a constant because this point is reached only after both drive reads succeeded;
    // a pair that fails either read yields a command error instead of an answer with false.
    return {{"uk", user.uk},
            {"username", user.username},
            {"photo", user.photo},
            {"bduss", account.bduss},
            {"stoken", account.stoken},
            {"is_vip", user.is_vip},
            {"is_svip", user.is_svip},
            {"used", quota.used},
            {"total", quota.total},
            {"is_valid", true}};
}

// A borrowed pointer, null when the services hold no client, so callers test it before use.
const baidu_api::BaiduClient* client_of(services::CommandContext& context) { return context.services.baidu_client.get(); }

// User information, then quota; `verbose` writes the login's own lines.
services::CommandResult read_account(const common::CommandArgs& args, services::CommandContext& context, bool verbose) {
    // The cookies are read before the client is looked at, so a bad argument is reported ahead of
    // a missing client.
    auto account = account_of(args);
    const auto* client = client_of(context);
    if (!client) return services::command_error("Failed to create Baidu client");
    if (verbose) {
        // Logs the lengths only, which is enough to spot an empty or cut-off cookie without
        // writing its value to the log.
        logging::info(kLogTarget, "完成百度网盘登录，BDUSS长度: {}, STOKEN长度: {}", account.bduss.size(),
                      account.stoken.size());
    } else {
        logging::info(kLogTarget, "获取账户详细信息");
    }
    auto info = client->get_user_info(account);
    if (!info) return services::command_error(fmt::format("获取用户信息失败: {}", info.error().message));
    // A request can succeed and still carry no user record; this check must stay ahead of the
    // dereference below.
    if (!info->user_info) return services::command_error("用户信息为空");
    const auto& user = *info->user_info;
    if (verbose) logging::info(kLogTarget, "用户信息: uk={}, username={}", user.uk, user.username);
    // Asked only once the user is known. A quota failure fails the whole command, so the interface
    // never gets a user without used and total.
    auto quota = client->get_quota(account);
    if (!quota) return services::command_error(fmt::format("获取空间信息失败: {}", quota.error().message));
    if (verbose) logging::info(kLogTarget, "空间信息: used={}, total={}", quota->used, quota->total);
    return account_info(user, *quota, account);
}

// The entry line of each command names the command only: its arguments are the cookies.
void log_entry(std::string_view command) { logging::info(kLogTarget, "Webui命令: {} 被调用", command); }

}  // namespace

services::CommandResult complete_baidu_login(const common::CommandArgs& args, services::CommandContext& context) {
    log_entry("complete_baidu_login");
    return read_account(args, context, true);
}

services::CommandResult get_baidu_account_info(const common::CommandArgs& args, services::CommandContext& context) {
    log_entry("get_baidu_account_info");
    return read_account(args, context, false);
}

services::CommandResult validate_baidu_account(const common::CommandArgs& args, services::CommandContext& context) {
    log_entry("validate_baidu_account");
    auto account = account_of(args);
    logging::info(kLogTarget, "验证账户有效性");
    const auto* client = client_of(context);
    // A missing client gives false here, not the error read_account returns, and the short circuit
    // keeps the null pointer from being called.
    return client != nullptr && client->validate_account(account);
}

}  // namespace vextral::commands::account
