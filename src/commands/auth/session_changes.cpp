/*
 * Replaces the session's tokens and user under the state's change lock, and uses a generation
 * number to spot outdated refreshes. Sign-in and sign-out move the generation on; a refresh notes
 * it before its request and compares it again before storing.
 */
#include "commands/auth/session_changes.h"

#include "commands/auth/auth_persistence.h"
#include "commands/auth/keychain.h"

namespace vextral::commands::auth {

RefreshStart begin_refresh(const services::AuthAppState& state) {
    auto lock = state.lock_changes();
    // Both values are read under one lock, so the token belongs to the generation returned with
    // it.
    return {state.generation(lock), state.refresh_token()};
}

void store_signed_in_session(services::AuthAppState& state, const maker::SessionGrant& grant) {
    auto lock = state.lock_changes();
    state.next_generation(lock);
    state.set_access_token(grant.access_token);
    state.set_refresh_token(grant.refresh_token);
    state.set_user(grant.user_info);
    persist_auth_state(state);
}

bool store_refreshed_tokens(services::AuthAppState& state, const RefreshStart& start, const maker::TokenPair& tokens) {
    auto lock = state.lock_changes();
    // If a refresh starts at generation 4 and a sign-out moves it to 5, the comparison fails and
    // the new tokens are dropped, so the signed-out session does not come back.
    if (state.generation(lock) != start.generation) return false;
    state.set_access_token(tokens.access_token);
    state.set_refresh_token(tokens.refresh_token);
    persist_auth_state(state);
    return true;
}

void clear_session(services::AuthAppState& state) {
    auto lock = state.lock_changes();
    state.next_generation(lock);
    state.set_access_token(std::nullopt);
    state.set_refresh_token(std::nullopt);
    state.set_user(std::nullopt);
    // The entries are deleted explicitly because write_keychain_entry skips empty values and would
    // leave the old tokens stored.
    delete_keychain_entry(*state.storage().credentials, kAccessTokenEntry);
    delete_keychain_entry(*state.storage().credentials, kRefreshTokenEntry);
}

}  // namespace vextral::commands::auth
