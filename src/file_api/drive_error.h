#pragma once
// How a drive operation fails: the request itself failed (the HTTP client's
// error, kept whole so that a retry rule can tell it from an answer), the
// answer could not be read, or the operation's own message.

#include <optional>
#include <string>

#include "net/http_error.h"

namespace vextral::file_api {

struct DriveError {
    enum class Kind { Transport, Parse, Operation, SessionExpired };

    Kind kind;
    std::string message;
    std::optional<net::HttpError> transport;  // set for Kind::Transport

    static DriveError from_transport(net::HttpError error) {
        auto text = error.message;
        return {Kind::Transport, std::move(text), std::move(error)};
    }
    static DriveError parse(std::string text) { return {Kind::Parse, std::move(text), std::nullopt}; }
    static DriveError operation(std::string text) { return {Kind::Operation, std::move(text), std::nullopt}; }
    // The drive said the account's cookies no longer work (errno -6). The text
    // keeps the prefix the interface reads.
    static DriveError session_expired() {
        return {Kind::SessionExpired, "SESSION_EXPIRED: 账户会话已过期，请重新登录", std::nullopt};
    }

    bool is_transport() const { return kind == Kind::Transport; }
    bool is_session_expired() const { return kind == Kind::SessionExpired; }
};

}  // namespace vextral::file_api
