#pragma once
// The maker-account session of this process: the service's address and key,
// where the session is saved, and three values each behind its own lock (the
// access token, the refresh token, the user). Signed in means an access token
// is held.
//
// A lock is held only while a value is copied in or out. Changes that replace
// the whole session (sign-in, refresh, sign-out) are also ordered by one
// change lock and a generation number, so a refresh that ends after a sign-out
// cannot bring the session back.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "maker/maker_records.h"
#include "maker/maker_service_config.h"
#include "platform/credential_store.h"

namespace vextral::services {

// Where the session is saved: tokens in the credential store, the user in the
// auth_cache row of the database the process opened at start.
struct AuthStorage {
    std::shared_ptr<platform::CredentialStore> credentials;
    std::filesystem::path database;
};

class AuthAppState {
public:
    AuthAppState(maker::MakerServiceConfig config, AuthStorage storage)
        : config_(std::move(config)), storage_(std::move(storage)) {}

    const maker::MakerServiceConfig& config() const { return config_; }
    const std::string& server_url() const { return config_.server_url; }
    const AuthStorage& storage() const { return storage_; }

    std::optional<std::string> access_token() const;
    std::optional<std::string> refresh_token() const;
    std::optional<maker::UserInfo> user() const;
    void set_access_token(std::optional<std::string> value);
    void set_refresh_token(std::optional<std::string> value);
    void set_user(std::optional<maker::UserInfo> value);
    // Replaces the e-mail of a held user; nothing when none is held.
    void set_user_email(const std::string& email);

    using ChangeLock = std::unique_lock<std::mutex>;
    ChangeLock lock_changes() const { return ChangeLock(change_mutex_); }
    std::uint64_t generation(const ChangeLock&) const { return generation_; }
    void next_generation(const ChangeLock&) { ++generation_; }

private:
    const maker::MakerServiceConfig config_;
    const AuthStorage storage_;

    mutable std::mutex access_mutex_;
    std::optional<std::string> access_token_;
    mutable std::mutex refresh_mutex_;
    std::optional<std::string> refresh_token_;
    mutable std::mutex user_mutex_;
    std::optional<maker::UserInfo> user_;

    mutable std::mutex change_mutex_;
    std::uint64_t generation_ = 0;
};

}  // namespace vextral::services
