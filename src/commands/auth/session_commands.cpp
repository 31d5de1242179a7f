#include "maker/auth_api.h"
#include "maker/maker_messages.h"
#include "commands/auth/auth_commands.h"
#include "commands/auth/session_changes.h"
#include "platform/logging.h"

namespace vextral::commands::auth {
namespace {
nlohmann::ordered_json session_result(const std::optional<maker::UserInfo>& user) {
    return {{"user", user ? maker::to_json(*user) : nlohmann::ordered_json()}};
}
}  // namespace

CommandResult auth_check(const CommandArgs&, CommandContext& context) {
    return auth_state(context).access_token().has_value();
}

CommandResult auth_refresh_session(const CommandArgs&, CommandContext& context) {
    logging::info(kLogTarget, "Webui命令: auth_refresh_session 被调用");
    auto& state = auth_state(context);
    auto start = begin_refresh(state);
    if (!start.refresh_token) return services::command_error("未登录");
    auto tokens = maker::AuthApiClient(state.config()).refresh(*start.refresh_token);
    if (tokens) {
        // A sign-out or a new sign-in while the request ran wins over its result.
        if (!store_refreshed_tokens(state, start, *tokens)) return services::command_error("未登录");
        return session_result(state.user());
    }
    if (!maker::is_network_failure(tokens.error())) return services::command_error(tokens.error());
    // The service cannot be reached: go on offline with the cached user.
    logging::warn(kLogTarget, "刷新会话网络错误，使用缓存数据: {}", tokens.error());
    auto user = state.user();
    if (!user) return services::command_error("NETWORK:" + tokens.error());
    return session_result(user);
}

CommandResult auth_logout(const CommandArgs&, CommandContext& context) {
    logging::info(kLogTarget, "Webui命令: auth_logout 被调用");
    auto& state = auth_state(context);
    if (auto token = state.access_token()) maker::AuthApiClient(state.config()).logout(*token);
    clear_session(state);
    return nullptr;
}

CommandResult get_saved_login_info(const CommandArgs&, CommandContext&) {
    // Remembered sign-in data belongs to the interface alone.
    return nullptr;
}

}  // namespace vextral::commands::auth
