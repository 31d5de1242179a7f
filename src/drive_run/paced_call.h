#pragma once
// The one rule every drive request of background work goes through: each
// attempt takes a permit from the rate limiter, sends the request once, sorts
// the drive's answer by its errno, tells the limiter about successes and signs
// of rate limiting, and then returns, fails, or waits and tries again. Every wait
// races the caller's cancellation token.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/log_level.h"
#include "drive_run/call_failure.h"
#include "drive_run/call_site.h"
#include "file_api/drive_error.h"
#include "net/http_error.h"
#include "pacing/rate_limiter.h"
#include "runtime/cancellation_token.h"

namespace vextral::drive_run {

// True for a failure of the request itself that may pass (connection, name
// look-up, time-out, a transfer cut short). Only the HTTP layer's typed errors
// are judged: an answer's text, or an answer that failed to parse, never is.
[[nodiscard]] bool is_network_error(const net::HttpError& error);

// Receives the lines a run's drive calls write to the run's log (the retry
// rule's warnings and errors, a stalled request's notice).
using LogSink = std::function<void(common::LogLevel level, std::string_view message)>;

struct RetryError {
    enum class Kind {
        Request,         // the request's own error, passed on unchanged
        Drive,           // built here: the label, ": " and the reason
        SessionExpired,  // file_api::kSessionExpiredError, without a label
        Cancelled,       // the caller's token fired: kCancelledText
    };
    Kind kind;
    std::string message;
    std::optional<net::HttpError> request_error;  // Kind::Request from the HTTP layer
};

struct PacedCall {
    pacing::ApiRateLimiter& limiter;
    pacing::RateLimitKey key;
    std::string label;              // names the call, e.g. "列出子目录"
    std::uint32_t max_retries = 3;  // repetitions after the first attempt
    LogSink log = {};          // empty: the lines are dropped
    runtime::CancellationToken cancel = {};
    // Retried by the rule but never held by the limiter: the polls of a drive
    // task, which keep their own interval.
    bool unpaced = false;
};

struct FailedRequest {
    std::string message;
    bool network;
    std::optional<net::HttpError> transport;
    // The request had gone out whole: the drive may have acted on it.
    bool sent = false;
};
inline FailedRequest failed_request(const net::HttpError& error) {
    return {error.message, is_network_error(error), error, error.request_sent};
}
// A request that turns an answer into an error of its own (a full drive, say).
inline FailedRequest failed_request(const std::string& error) { return {error, false, std::nullopt, false}; }
// A drive call's failure: its transport error when the request itself failed,
// else its text (an answer that could not be read, say), which is never retried.
inline FailedRequest failed_request(const file_api::DriveError& error) {
    return error.transport ? failed_request(*error.transport) : failed_request(error.message);
}

// One attempt as the loop sees it: the classified answer, or the failed request.
using AttemptOutcome = std::variant<ErrnoAction, FailedRequest>;

// Runs before an attempt that follows a network failure of a request that had
// gone out whole, once the pause is over and before a permit is taken. It may
// narrow what the next attempt sends to what the lost attempt did not do; it
// answers false when nothing is left, and the call then ends without an answer.
using ResendCheck = std::function<bool()>;

// Without a check, a lost request is sent again as it stands, which is right
// for a read.
[[nodiscard]] std::expected<void, RetryError> run_attempts(const PacedCall& call, const std::function<AttemptOutcome()>& attempt,
                                             const ResendCheck& before_resend = {});

// `request` is invoked once per attempt and returns std::expected<Answer, E> with
// E a net::HttpError or an error text; `classify` turns an answer into its
// ErrnoAction (classify_errno or classify_transfer_errno of its fields). The
// result is an answer classified as a success, or the error of the call.
template <typename Request, typename Classify>
[[nodiscard]] auto retry_with_rate_limit(const PacedCall& call, Request&& request, Classify&& classify)
    -> std::expected<typename std::invoke_result_t<Request&>::value_type, RetryError> {
    using Answer = typename std::invoke_result_t<Request&>::value_type;
    std::optional<Answer> answer;
    auto outcome = run_attempts(call, [&]() -> AttemptOutcome {
        auto result = request();
        if (!result) return failed_request(result.error());
        ErrnoAction action = classify(std::as_const(*result));
        answer = std::move(*result);
        return action;
    });
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return std::move(*answer);
}

// For a request that changes the drive: as retry_with_rate_limit, except that
// a request lost after it went out whole is not blindly sent again;
// `before_resend` first narrows it to what is not done yet (see
// ResendCheck). The result is nullopt when nothing was left to send.
template <typename Request, typename Classify>
[[nodiscard]] auto retry_unless_done(const PacedCall& call, Request&& request, Classify&& classify,
                       const ResendCheck& before_resend)
    -> std::expected<std::optional<typename std::invoke_result_t<Request&>::value_type>, RetryError> {
    using Answer = typename std::invoke_result_t<Request&>::value_type;
    std::optional<Answer> answer;
    auto outcome = run_attempts(
        call,
        [&]() -> AttemptOutcome {
            auto result = request();
            if (!result) return failed_request(result.error());
            ErrnoAction action = classify(std::as_const(*result));
            answer = std::move(*result);
            return action;
        },
        before_resend);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return answer;
}

}  // namespace vextral::drive_run
