/*
 * Wraps the credential store for the session's tokens, using one service name for all entries.
 * Store failures stay inside these functions, so a caller sees a failed read as an absent entry
 * and gets no sign of a failed write or delete.
 */
#include "commands/auth/keychain.h"

#include "platform/logging.h"

namespace vextral::commands::auth {
namespace {
constexpr std::string_view kTarget = "vextral::commands::auth";
}

std::optional<std::string> read_keychain_entry(platform::CredentialStore& store, const std::string& entry) {
    auto value = store.read(kKeychainService, entry);
    if (!value) return std::nullopt;  // a failed read behaves like a missing entry
    return *value;
}

void write_keychain_entry(platform::CredentialStore& store, const std::string& entry, const std::string& value) {
    // Returning here keeps whatever the entry already holds; removing a value takes
    // delete_keychain_entry.
    if (value.empty()) return;
    if (auto written = store.write(kKeychainService, entry, value); !written) {
        // The entry name and the error are logged, but not the value, which may be a token.
        logging::warn(kTarget, "Keychain 存储失败 ({}): {}", entry, written.error());
    }
}

void delete_keychain_entry(platform::CredentialStore& store, const std::string& entry) {
    (void)store.remove(kKeychainService, entry);
}

}  // namespace vextral::commands::auth
