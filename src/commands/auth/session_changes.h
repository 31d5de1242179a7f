#pragma once
// The three changes that replace the session as a whole. Each takes the
// state's change lock for the update and the save, so a sign-out never
// interleaves with the save of a sign-in or a refresh.

#include <cstdint>
#include <optional>
#include <string>

#include "maker/maker_records.h"
#include "services/auth_state.h"

namespace vextral::commands::auth {

// What a refresh starts from: the refresh token held and the generation it
// belongs to.
struct RefreshStart {
    std::uint64_t generation = 0;
    std::optional<std::string> refresh_token;
};
RefreshStart begin_refresh(const services::AuthAppState& state);

// Sign-in or registration: tokens and user replaced (in that order), then saved.
void store_signed_in_session(services::AuthAppState& state, const maker::SessionGrant& grant);

// Stores and saves the new pair only if no sign-in or sign-out happened since
// `start`; false when it was dropped.
bool store_refreshed_tokens(services::AuthAppState& state, const RefreshStart& start, const maker::TokenPair& tokens);

// Sign-out: tokens and user emptied, both token entries deleted; auth_cache stays.
void clear_session(services::AuthAppState& state);

}  // namespace vextral::commands::auth
