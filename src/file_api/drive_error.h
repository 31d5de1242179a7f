#pragma once
// How a drive operation fails: the request itself failed (the HTTP client's
// error, kept whole so that a retry rule can tell it from an answer), the
// answer could not be read, or the operation's own message.

#include <optional>
#include <string>
#include <string_view>

#include "net/http_error.h"

namespace vextral::file_api {

// The drive said the account's cookies no longer work. The error keeps the
// prefix the interface reads; the user reads the rest.
inline constexpr std::string_view kSessionExpiredError = "SESSION_EXPIRED: 账户会话已过期，请重新登录";
inline constexpr std::string_view kSessionExpiredText = kSessionExpiredError.substr(kSessionExpiredError.find(' ') + 1);

// A write went out whole and its answer was lost: the drive may have done it,
// and nothing here can tell. Said of every such item, and by the interactive
// commands in place of a failure.
inline constexpr std::string_view kUnconfirmedText = "提交后未收到应答，无法确认网盘是否已完成";

struct DriveError {
    enum class Kind { Transport, Parse, Operation, SessionExpired, DriveFull };

    Kind kind;
    std::string message;
    std::optional<net::HttpError> transport;  // set for Kind::Transport

    static DriveError from_transport(net::HttpError error) {
        auto text = error.message;
        return {Kind::Transport, std::move(text), std::move(error)};
    }
    static DriveError parse(std::string text) { return {Kind::Parse, std::move(text), std::nullopt}; }
    static DriveError operation(std::string text) { return {Kind::Operation, std::move(text), std::nullopt}; }
    // errno -6.
    static DriveError session_expired() { return {Kind::SessionExpired, std::string(kSessionExpiredError), std::nullopt}; }
    // The drive has no room for what was asked; the text names what did not fit.
    static DriveError drive_full(std::string text) { return {Kind::DriveFull, std::move(text), std::nullopt}; }

    bool is_transport() const { return kind == Kind::Transport; }
    bool is_session_expired() const { return kind == Kind::SessionExpired; }
    bool is_drive_full() const { return kind == Kind::DriveFull; }
    // A write that went out whole and got no answer.
    bool is_lost_write() const { return transport && transport->lost_write(); }
};

}  // namespace vextral::file_api
