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
        Unconfirmed,     // a write lost after it went out whole, with no check to settle it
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
    // A write that had gone out whole: the drive may have acted on it. Whether
    // the request is a write is the request's own mark, set where it is built.
    bool lost_write = false;
};
inline FailedRequest failed_request(const net::HttpError& error) {
    return {error.message, is_network_error(error), error, error.lost_write()};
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

// Runs after a write was lost once it had gone out whole, when the pause is
// over and before anything is sent again. It settles what the lost attempt
// did and narrows what the next attempt sends to the rest; it answers false
// when nothing is left, and the call then ends without an answer. A read
// needs none: it is sent again as it stands.
using ResendCheck = std::function<bool()>;

// The retry rule: attempts until an answer the rule takes, a failure it does
// not retry, or the retries are spent. A lost write is never sent again as it
// stands: without `before_resend` the call ends at once as unconfirmed; with
// it, only what the check leaves goes out again, and its log line promises no
// retry the rule will not make.
[[nodiscard]] std::expected<void, RetryError> run_attempts(const PacedCall& call, const std::function<AttemptOutcome()>& attempt,
                                             const ResendCheck& before_resend = {});

}  // namespace vextral::drive_run
