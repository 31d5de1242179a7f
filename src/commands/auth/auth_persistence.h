#pragma once
// Saving and restoring the session across restarts: the tokens in the
// credential store, the user in the auth_cache row. Neither reports a failure.

#include "services/auth_state.h"

namespace vextral::commands::auth {

// Saves what the state holds now. An absent or empty token is not written, so
// the previous entry stays.
void persist_auth_state(const services::AuthAppState& state);

// Fills a newly built state; called once at start, before any command runs.
void restore_auth_state(services::AuthAppState& state);

}  // namespace vextral::commands::auth
