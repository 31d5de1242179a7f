#include "drive_run/paced_call.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace vextral::drive_run {
namespace {

using namespace std::chrono_literals;

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

bool names_rate_limiting(std::string_view message) { return contains_any(message, {"频率限制", "转存太快", "频繁"}); }

// How the attempts ended without an answer the rule took.
enum class Ending {
    Stopped,  // the caller's token fired
    Expired,  // the drive said the account's cookies no longer work
    Lost,     // a write lost after it went out whole, with no check to settle it
    Refused,  // the drive's final refusal, or the retries spent on refusals
    GaveUp,   // the client's own failure, not retried or retried to the end
};

// What the attempts saw last, for the failure to keep.
struct LastSeen {
    std::int32_t errno_code = 0;  // of the last answer, 0 when none came
    std::string show_msg;         // of the last answer that carries one
    const file_api::DriveError* error = nullptr;  // of the last attempt, when the client failed
};

// The one place a failed call gets its kind: from how the attempts ended and
// what the last one saw, never from a text.
std::unexpected<CallFailure> failure_of(Ending ending, std::string message, const LastSeen& last,
                                        const runtime::CancellationToken& cancel) {
    CallFailure failure{.kind = CallFailure::Kind::Failed,
                        .message = std::move(message),
                        .last_errno = last.errno_code,
                        .last_show_msg = last.show_msg};
    switch (ending) {
        case Ending::Stopped: failure.kind = CallFailure::Kind::Cancelled; break;
        case Ending::Expired: failure.kind = CallFailure::Kind::SessionExpired; break;
        case Ending::Lost: failure.kind = CallFailure::Kind::Unconfirmed; break;
        case Ending::Refused:
            if (last.errno_code == kDriveFullErrno) failure.kind = CallFailure::Kind::DriveFull;
            break;
        case Ending::GaveUp:
            failure.transport = last.error->transport;
            // A request that a stop aborted in flight ends as the stop.
            if (failure.transport && cancel.is_cancelled()) {
                failure.kind = CallFailure::Kind::Cancelled;
                failure.message = std::string(kCancelledText);
            } else if (last.error->is_drive_full()) {
                failure.kind = CallFailure::Kind::DriveFull;
            }
            break;
    }
    return std::unexpected(std::move(failure));
}

}  // namespace

bool is_network_error(const net::HttpError& error) {
    using Kind = net::HttpErrorKind;
    switch (error.kind) {
        case Kind::Dns:
        case Kind::Connect:
        case Kind::Timeout:
        case Kind::Send:
        case Kind::Receive: return true;
        case Kind::Tls: break;
        // Refused before sending, stopped by the caller, or no transport failure
        // at all (the text may quote an answer's body): repeating does not help.
        default: return false;
    }
    // A TLS failure passes only when the connection itself broke.
    std::string lower = error.message;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return contains_any(lower, {"connection", "timeout", "timed out", "dns", "reset", "broken pipe",
                                "error sending request", "连接"});
}

CallResult<void> run_attempts(const PacedCall& call, const std::function<AttemptOutcome()>& attempt,
                              const ResendCheck& before_resend) {
    auto& limiter = call.limiter;
    auto log = [&](common::LogLevel level, const std::string& message) {
        if (call.log) call.log(level, message);
    };
    LastSeen last;
    auto end = [&](Ending ending, std::string message) { return failure_of(ending, std::move(message), last, call.cancel); };
    auto cancelled = [&] { return end(Ending::Stopped, std::string(kCancelledText)); };
    auto report_success = [&] {
        if (!call.unpaced) limiter.report_success(call.key);
    };
    auto report_rate_limited = [&] {
        if (!call.unpaced) limiter.report_rate_limited(call.key);
    };
    for (std::uint32_t n = 0;; ++n) {
        std::optional<pacing::RatePermit> permit;
        if (!call.unpaced) {
            permit = limiter.acquire(call.key, call.cancel);
            if (!permit) return cancelled();
        } else if (call.cancel.is_cancelled()) {
            return cancelled();
        }
        auto outcome = attempt();
        // A waiting call must not hold one of the key's slots.
        auto pause = [&](std::chrono::seconds delay) {
            if (permit) permit->release();
            return limiter.clock().sleep_for(delay, call.cancel);
        };
        auto* failed = std::get_if<file_api::DriveError>(&outcome);
        last.error = failed;
        // The client's own word that the session is over is the rule's verdict as much as errno -6.
        ErrnoAction action = ErrnoAction::session_expired();
        if (failed && !failed->is_session_expired()) {
            // The limiter learns nothing from a request that got no answer.
            auto gave_up = [&] { return end(Ending::GaveUp, failed->message); };
            const bool network = failed->transport && is_network_error(*failed->transport);
            if (!network) return gave_up();
            const auto delay = std::chrono::seconds(5 * (n + 1));
            if (failed->is_lost_write()) {
                if (!before_resend) return end(Ending::Lost, CallFailure::unconfirmed_at(call.label).message);
                log(common::LogLevel::Warning, fmt::format("{}: 网络错误 - {}，提交后未收到应答，{}s 后核对网盘是否已完成",
                                                           call.label, failed->message, delay.count()));
                if (!pause(delay)) return cancelled();
                bool anything_left = before_resend();
                if (call.cancel.is_cancelled()) return cancelled();
                if (!anything_left) return {};
                // What the check found undone fails with the loss once no attempt is left.
                if (n >= call.max_retries) return gave_up();
                log(common::LogLevel::Warning, fmt::format("{}: 核对后未完成的部分重新提交 ({}/{})", call.label, n + 1,
                                                           call.max_retries));
                continue;
            }
            if (n >= call.max_retries) return gave_up();
            log(common::LogLevel::Warning, fmt::format("{}: 网络错误 - {}，{}s 后重试 ({}/{})", call.label, failed->message,
                                                       delay.count(), n + 1, call.max_retries));
            if (!pause(delay)) return cancelled();
            continue;
        }
        if (auto* answer = std::get_if<JudgedAnswer>(&outcome)) {
            last = {answer->signs.errno_code, answer->signs.reason, nullptr};
            action = answer->action;
        }
        switch (action.kind) {
            case ErrnoAction::Kind::Success: report_success(); return {};
            case ErrnoAction::Kind::Fail:
                // A final refusal still means the drive answered at our pace.
                report_success();
                return end(Ending::Refused, fmt::format("{}: {}", call.label, action.message));
            case ErrnoAction::Kind::SessionExpired:
                report_success();
                log(common::LogLevel::Error, fmt::format("{}: {}", call.label, kSessionExpiredText));
                return end(Ending::Expired, std::string(file_api::kSessionExpiredError));
            case ErrnoAction::Kind::Retry:
                if (names_rate_limiting(action.message)) report_rate_limited();
                if (n >= call.max_retries) {
                    report_rate_limited();
                    log(common::LogLevel::Error, fmt::format("{}: {}，已重试 {} 次，放弃", call.label, action.message, call.max_retries));
                    return end(Ending::Refused, fmt::format("{}: {} (重试{}次后放弃)", call.label, action.message, call.max_retries));
                }
                log(common::LogLevel::Warning, fmt::format("{}: {}，{}s 后重试 ({}/{})", call.label, action.message,
                                                           action.delay.count(), n + 1, call.max_retries));
                if (!pause(action.delay)) return cancelled();
                break;
        }
    }
}

}  // namespace vextral::drive_run
