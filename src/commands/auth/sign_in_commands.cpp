/*
 * Signs a user in, either with an existing account or by registering a new one, and hands out the
 * session state that the auth commands work on. Both ways end in a session grant, which is stored
 * and saved before the user is returned. The session changes only after the service has granted a
 * new one, so a failed attempt leaves the current session as it was.
 */
#include "maker/auth_api.h"
#include "maker/proof_of_work.h"
#include "commands/auth/auth_commands.h"
#include "commands/auth/session_changes.h"
#include "platform/logging.h"

namespace vextral::commands::auth {
namespace {
// The answer holds the user alone; the tokens go into the session state and are not part of it.
[[nodiscard]] CommandResult signed_in(services::AuthAppState& state, const maker::SessionGrant& grant) {
    store_signed_in_session(state, grant);
    return nlohmann::ordered_json{{"user", maker::to_json(grant.user_info)}};
}
}  // namespace

services::AuthAppState& auth_state(CommandContext& context) {
    // A missing session means the setup step did not run, so this throws instead of returning a
    // command error.
    if (!context.services.auth) throw std::logic_error("the maker-service session was not set up");
    return *context.services.auth;
}

CommandResult auth_login(const CommandArgs& args, CommandContext& context) {
    logging::info(kLogTarget, "Webui命令: auth_login 被调用");
    auto username = args.text("username");
    auto password = args.text("password");
    auto& state = auth_state(context);
    auto grant = maker::AuthApiClient(state.config()).login(username, password);
    if (!grant) return services::command_error(grant.error());
    return signed_in(state, *grant);
}

CommandResult auth_register(const CommandArgs& args, CommandContext& context) {
    logging::info(kLogTarget, "Webui命令: auth_register 被调用");
    maker::RegistrationForm form{args.text("username"), args.text("email"), args.text("password"),
                               args.text("verificationCode")};
    auto& state = auth_state(context);
    maker::AuthApiClient client(state.config());
    // Registration takes two requests: the challenge is fetched and solved first, then sent back
    // with its answer and the form. A failure at any step ends the command before the next one.
    auto challenge = client.get_pow_challenge();
    if (!challenge) return services::command_error(challenge.error());
    auto answer = maker::solve_pow_challenge(*challenge);
    if (!answer) return services::command_error(answer.error());
    auto grant = client.register_account(form, *challenge, *answer);
    if (!grant) return services::command_error(grant.error());
    return signed_in(state, *grant);
}

}  // namespace vextral::commands::auth
