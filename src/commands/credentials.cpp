/*
 * Reads and empties the credential slot of the shared app_state, holding its mutex for each
 * access.
 */
#include "commands/credentials.h"

#include "platform/logging.h"

namespace vextral::commands {
namespace {
constexpr std::string_view kTarget = "vextral";
}  // namespace

services::CommandResult get_credentials(const common::CommandArgs&, services::CommandContext& context) {
    logging::info(kTarget, "Webui命令: get_credentials 被调用");
    auto& state = *context.services.app_state;
    // The account is copied under the lock, so the answer is built after the mutex is released and
    // a logout in between cannot disturb it.
    std::optional<file_api::Account> copy;
    {
        std::lock_guard lock(state.mutex);
        copy = state.credentials;
        if (!copy) logging::error(kTarget, "获取登录凭证失败: 未登录");
    }
    if (!copy) return services::command_error("未登录");
    nlohmann::ordered_json credentials;
    credentials["bduss"] = copy->bduss;
    credentials["stoken"] = copy->stoken;
    return credentials;
}

services::CommandResult check_login_status(const common::CommandArgs&, services::CommandContext& context) {
    auto& state = *context.services.app_state;
    // Held until the return, so the value is read and logged in one locked stretch.
    std::lock_guard lock(state.mutex);
    bool logged_in = state.credentials.has_value();
    logging::info(kTarget, "Webui命令: check_login_status 被调用，结果: {}", logged_in);
    return logged_in;
}

services::CommandResult logout(const common::CommandArgs&, services::CommandContext& context) {
    logging::info(kTarget, "Webui命令: logout 被调用");
    auto& state = *context.services.app_state;
    {
        std::lock_guard lock(state.mutex);
        // Resetting an empty slot does nothing, so logout succeeds also when nobody is logged in.
        state.credentials.reset();
    }
    logging::info(kTarget, "登出成功");
    return nullptr;
}

}  // namespace vextral::commands
