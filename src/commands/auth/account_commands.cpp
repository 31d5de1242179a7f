#include "maker/auth_api.h"
#include "maker/email_address.h"
#include "commands/auth/auth_commands.h"
#include "platform/logging.h"

namespace vextral::commands::auth {

CommandResult auth_send_code(const CommandArgs& args, CommandContext& context) {
    auto email = args.text("email");
    auto purpose = args.text("purpose");
    logging::info(kLogTarget, "Webui命令: auth_send_code 被调用, purpose={}", purpose);
    // A malformed address never reaches the service. An empty one does: a
    // password change may name no address, and the service knows the account's.
    if (!email.empty() && !maker::is_email_address(email)) {
        return services::command_error(std::string(maker::kInvalidEmailText));
    }
    auto& state = auth_state(context);
    // Only a change of the signed-in account's own e-mail or password is sent
    // on the account's behalf.
    std::optional<std::string> token;
    if (purpose == "change_email" || purpose == "change_password") token = state.access_token();
    auto sent = maker::AuthApiClient(state.config()).send_code(email, purpose, token);
    if (!sent) return services::command_error(sent.error());
    return nullptr;
}

CommandResult auth_update_profile(const CommandArgs& args, CommandContext& context) {
    logging::info(kLogTarget, "Webui命令: auth_update_profile 被调用");
    maker::ProfileChanges changes{args.optional_text("currentPassword"), args.optional_text("email"),
                                args.optional_text("newPassword"), args.optional_text("verificationCode")};
    auto& state = auth_state(context);
    auto token = state.access_token();
    if (!token) return services::command_error("未登录");
    auto updated = maker::AuthApiClient(state.config()).update_profile(*token, changes);
    if (!updated) return services::command_error(updated.error());
    // In memory only: the cached row keeps the address it had until the next save.
    if (changes.email) state.set_user_email(*changes.email);
    return nullptr;
}

}  // namespace vextral::commands::auth
