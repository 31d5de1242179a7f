/*
 * Answers the commands about disclaimers by making one maker-service call each through a
 * short-lived client built from the session's config. Fetching the active disclaimer needs no
 * sign-in, while checking and accepting one send the access token and stop with an error when
 * there is none. A service error is passed on with its own text.
 */
#include "maker/auth_api.h"
#include "commands/auth/auth_commands.h"

namespace vextral::commands::auth {

// Three outcomes are kept apart: a failed call gives an error, a successful call with no active
// disclaimer gives null, and otherwise the record is returned as JSON. The kind falls back to
// "disclaimer" when "dtype" is not given.
CommandResult get_active_disclaimer(const CommandArgs& args, CommandContext& context) {
    auto kind = args.optional_text("dtype").value_or("disclaimer");
    auto disclaimer = maker::AuthApiClient(auth_state(context).config()).get_active_disclaimer(kind);
    if (!disclaimer) return services::command_error(disclaimer.error());
    if (!*disclaimer) return nullptr;
    return maker::to_json(**disclaimer);
}

CommandResult check_disclaimer_accepted(const CommandArgs& args, CommandContext& context) {
    auto id = args.i64("disclaimerId");
    auto& state = auth_state(context);
    auto token = state.access_token();
    // Without a token the command ends here, before a request is made.
    if (!token) return services::command_error("未登录");
    auto accepted = maker::AuthApiClient(state.config()).check_disclaimer_accepted(*token, id);
    if (!accepted) return services::command_error(accepted.error());
    return *accepted;
}

CommandResult accept_disclaimer(const CommandArgs& args, CommandContext& context) {
    auto id = args.i64("disclaimerId");
    auto& state = auth_state(context);
    auto token = state.access_token();
    if (!token) return services::command_error("未登录");
    auto accepted = maker::AuthApiClient(state.config()).accept_disclaimer(*token, id);
    if (!accepted) return services::command_error(accepted.error());
    // Success carries no data, so null is the whole answer.
    return nullptr;
}

}  // namespace vextral::commands::auth
