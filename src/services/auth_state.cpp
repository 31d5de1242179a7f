/*
 * Reads and replaces the session's three values, each under its own mutex, and hands out copies so
 * that no caller keeps a reference into guarded state. No lock here spans two values: a reader can
 * meet a new access token beside an old refresh token unless both sides hold lock_changes().
 */
#include "services/auth_state.h"

namespace vextral::services {

std::optional<std::string> AuthAppState::access_token() const {
    std::lock_guard lock(access_mutex_);
    return access_token_;
}

std::optional<std::string> AuthAppState::refresh_token() const {
    std::lock_guard lock(refresh_mutex_);
    return refresh_token_;
}

std::optional<maker::UserInfo> AuthAppState::user() const {
    std::lock_guard lock(user_mutex_);
    return user_;
}

void AuthAppState::set_access_token(std::optional<std::string> value) {
    std::lock_guard lock(access_mutex_);
    access_token_ = std::move(value);
}

void AuthAppState::set_refresh_token(std::optional<std::string> value) {
    std::lock_guard lock(refresh_mutex_);
    refresh_token_ = std::move(value);
}

void AuthAppState::set_user(std::optional<maker::UserInfo> value) {
    std::lock_guard lock(user_mutex_);
    user_ = std::move(value);
}

void AuthAppState::set_user_email(const std::string& email) {
    // Test and write share one lock, so a concurrent set_user cannot empty user_ between them.
    std::lock_guard lock(user_mutex_);
    if (user_) user_->email = email;
}

}  // namespace vextral::services
