#pragma once
// The session's entries in the credential store, under the service "Vextral".
// Failures are logged (never with a value) and not reported to the caller.

#include <optional>
#include <string>

#include "platform/credential_store.h"

namespace vextral::commands::auth {

inline constexpr const char* kKeychainService = "Vextral";
inline constexpr const char* kAccessTokenEntry = "access_token";
inline constexpr const char* kRefreshTokenEntry = "refresh_token";

std::optional<std::string> read_keychain_entry(platform::CredentialStore& store, const std::string& entry);
// An empty value is neither written nor deleted.
void write_keychain_entry(platform::CredentialStore& store, const std::string& entry, const std::string& value);
void delete_keychain_entry(platform::CredentialStore& store, const std::string& entry);

}  // namespace vextral::commands::auth
