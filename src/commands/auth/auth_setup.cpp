/*
 * Builds the process's session state from the program settings and fills it from the previous run
 * before handing it out.
 */
#include "commands/auth/auth_setup.h"

#include "commands/auth/auth_commands.h"
#include "commands/auth/auth_persistence.h"
#include "platform/logging.h"

namespace vextral::commands::auth {

std::shared_ptr<services::AuthAppState> setup_auth_state(const services::ProgramSettings& settings,
                                               const std::filesystem::path& data_dir) {
    // An empty key only warns; start-up goes on, since unsigned requests do not need it.
    if (settings.signing_key.empty()) {
        logging::warn(kLogTarget, "未设置请求签名密钥 (VEXTRAL_SIGNING_KEY)，签名请求将被服务拒绝");
    }
    auto state = std::make_shared<services::AuthAppState>(
        maker::MakerServiceConfig{settings.service_url, settings.signing_key},
        services::AuthStorage{platform::open_credential_store(data_dir), data_dir / "vextral.db"});
    // Restored before the pointer is returned, so no holder sees the state half filled.
    restore_auth_state(*state);
    return state;
}

}  // namespace vextral::commands::auth
