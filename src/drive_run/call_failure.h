#pragma once
// How a drive call of a run fails, as a kind the caller can switch on. The
// kind is decided where the failure happens (the token, the drive's errno, the
// client's typed error, the listing's guard), never by reading a text: a
// pasted link, a file name or a drive message can never turn a failure into an
// expiry, a full drive or back.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "file_api/drive_error.h"
#include "net/http_error.h"

namespace vextral::drive_run {

inline constexpr std::string_view kCancelledText = "任务已取消";
using file_api::kSessionExpiredText;

struct CallFailure {
    enum class Kind {
        Cancelled,       // the run's token fired
        SessionExpired,  // the account's cookies no longer work
        Failed,          // this call failed; `message` says why
        DriveFull,       // the drive has no room for what was asked
        // A write went out whole and its answer was lost: the drive may have
        // done it. Such an item is neither sent again nor counted done.
        Unconfirmed,
        // Every page came, but the listing could not be finished (a repeated or
        // empty page, or too many): what was read is partial.
        ListingCut,
    };
    Kind kind = Kind::Failed;
    std::string message;
    std::int32_t last_errno = 0;               // of the last answer, 0 when none came
    std::string last_show_msg;                 // of the last answer that carries one
    std::optional<net::HttpError> transport;   // the request itself failed
    // A stop that came while a drive task the run started was still running.
    bool drive_task_running = false;

    bool cancelled() const { return kind == Kind::Cancelled; }
    bool session_expired() const { return kind == Kind::SessionExpired; }
    // A stop or an expiry ends the whole run; any other failure ends only its step.
    bool ends_run() const { return cancelled() || session_expired(); }
    bool failed() const { return !ends_run(); }
    bool drive_full() const { return kind == Kind::DriveFull; }
    bool unconfirmed() const { return kind == Kind::Unconfirmed; }
    bool listing_cut() const { return kind == Kind::ListingCut; }

    static CallFailure stop() { return {Kind::Cancelled, std::string(kCancelledText)}; }
    static CallFailure expiry() { return {Kind::SessionExpired, std::string(kSessionExpiredText)}; }
    static CallFailure because(std::string message) { return {Kind::Failed, std::move(message)}; }
    // The write of `label` whose answer was lost, not sent again.
    static CallFailure unconfirmed_at(std::string_view label);
    static CallFailure cut(std::string message) { return {Kind::ListingCut, std::move(message)}; }
};

template <typename T>
using CallResult = std::expected<T, CallFailure>;

// The line that names one item whose write was lost and that no check
// settled: "提交后未收到应答，无法确认网盘是否已完成: {path}".
[[nodiscard]] std::string unconfirmed_item_line(std::string_view path);

// The same failure, of the same kind, with its text put in context ("列出目录
// {dir} 失败: {why}"); a stop keeps its own text.
[[nodiscard]] CallFailure reworded(CallFailure failure, const std::string& text);

}  // namespace vextral::drive_run
