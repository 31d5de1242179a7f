/*
 * Copies the session between memory and two stores, the credential store for tokens and the
 * database for the user. The parts are saved and loaded independently, so a restored session may
 * hold any subset of them.
 */
#include "commands/auth/auth_persistence.h"

#include <chrono>

#include "common/json_document.h"
#include "commands/auth/auth_cache.h"
#include "commands/auth/keychain.h"
#include "platform/logging.h"

namespace vextral::commands::auth {
namespace {
std::int64_t now_unix_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

void persist_auth_state(const services::AuthAppState& state) {
    auto& store = *state.storage().credentials;
    write_keychain_entry(store, kAccessTokenEntry, state.access_token().value_or(""));
    write_keychain_entry(store, kRefreshTokenEntry, state.refresh_token().value_or(""));
    auto user = state.user();
    // The replace handler substitutes invalid UTF-8 in a user field, where the default one would
    // make dump throw. With no user the text "null" is still saved, so it takes the place of the
    // previous user.
    auto user_json = user ? maker::to_json(*user).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                          : std::string("null");
    save_cached_user(state.storage().database, user_json, now_unix_seconds());
}

void restore_auth_state(services::AuthAppState& state) {
    auto& store = *state.storage().credentials;
    bool restored = false;
    // Only the access token counts as a restored sign-in; a refresh token or user found alone is
    // loaded without the log line.
    if (auto token = read_keychain_entry(store, kAccessTokenEntry); token && !token->empty()) {
        state.set_access_token(std::move(*token));
        restored = true;
    }
    if (auto token = read_keychain_entry(store, kRefreshTokenEntry); token && !token->empty()) {
        state.set_refresh_token(std::move(*token));
    }
    if (auto text = load_cached_user(state.storage().database)) {
        // Text that does not parse or decode is passed over, leaving the state without a user but
        // keeping the tokens set above.
        if (auto json = common::parse_json_refusing_repeats(*text)) {
            if (auto user = maker::decode_user_info(*json)) state.set_user(std::move(*user));
        }
    }
    if (restored) logging::info("vextral::commands::auth", "已从 Keychain 恢复登录状态");
}

}  // namespace vextral::commands::auth
