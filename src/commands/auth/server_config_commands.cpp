/*
 * Answers questions about the maker service that need no access token: the server address comes
 * from the session state, and the public configs are fetched over the network.
 */
#include "maker/auth_api.h"
#include "commands/auth/auth_commands.h"

namespace vextral::commands::auth {

CommandResult get_server_config(const CommandArgs&, CommandContext& context) {
    return nlohmann::ordered_json{{"server_url", auth_state(context).server_url()}};
}

// The result is local to this call, so its value is moved into the answer instead of copied.
CommandResult get_public_configs(const CommandArgs&, CommandContext& context) {
    auto configs = maker::AuthApiClient(auth_state(context).config()).get_public_configs();
    if (!configs) return services::command_error(configs.error());
    return std::move(*configs);
}

}  // namespace vextral::commands::auth
