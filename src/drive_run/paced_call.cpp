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

std::unexpected<RetryError> error_of(RetryError::Kind kind, std::string message) {
    return std::unexpected(RetryError{kind, std::move(message), std::nullopt});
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

std::expected<void, RetryError> run_attempts(const PacedCall& call, const std::function<AttemptOutcome()>& attempt,
                                             const ResendCheck& before_resend) {
    auto& limiter = call.limiter;
    auto log = [&](common::LogLevel level, const std::string& message) {
        if (call.log) call.log(level, message);
    };
    auto cancelled = [] { return error_of(RetryError::Kind::Cancelled, std::string(kCancelledText)); };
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
        if (auto* failed = std::get_if<FailedRequest>(&outcome)) {
            // The limiter learns nothing from a request that got no answer.
            auto gave_up = [&] {
                return std::unexpected(RetryError{RetryError::Kind::Request, failed->message, failed->transport});
            };
            if (!failed->network) return gave_up();
            const auto delay = std::chrono::seconds(5 * (n + 1));
            if (failed->lost_write) {
                if (!before_resend) {
                    return error_of(RetryError::Kind::Unconfirmed, CallFailure::unconfirmed_at(call.label).message);
                }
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
        const auto& action = std::get<ErrnoAction>(outcome);
        switch (action.kind) {
            case ErrnoAction::Kind::Success: report_success(); return {};
            case ErrnoAction::Kind::Fail:
                // A final refusal still means the drive answered at our pace.
                report_success();
                return error_of(RetryError::Kind::Drive, fmt::format("{}: {}", call.label, action.message));
            case ErrnoAction::Kind::SessionExpired:
                report_success();
                log(common::LogLevel::Error, fmt::format("{}: {}", call.label, kSessionExpiredText));
                return error_of(RetryError::Kind::SessionExpired, std::string(file_api::kSessionExpiredError));
            case ErrnoAction::Kind::Retry:
                if (names_rate_limiting(action.message)) report_rate_limited();
                if (n >= call.max_retries) {
                    report_rate_limited();
                    log(common::LogLevel::Error, fmt::format("{}: {}，已重试 {} 次，放弃", call.label, action.message, call.max_retries));
                    return error_of(RetryError::Kind::Drive, fmt::format("{}: {} (重试{}次后放弃)", call.label,
                                                                         action.message, call.max_retries));
                }
                log(common::LogLevel::Warning, fmt::format("{}: {}，{}s 后重试 ({}/{})", call.label, action.message,
                                                           action.delay.count(), n + 1, call.max_retries));
                if (!pause(action.delay)) return cancelled();
                break;
        }
    }
}

}  // namespace vextral::drive_run
