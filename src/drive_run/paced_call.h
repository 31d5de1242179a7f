#pragma once
// The one rule every drive request of background work goes through: each
// attempt takes a permit from the rate limiter, sends the request once, sorts
// the drive's answer by its errno, tells the limiter about successes and signs
// of rate limiting, and then returns, fails, or waits and tries again. Every wait
// races the caller's cancellation token.

#include <cstdint>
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

// One answer of the drive and the rule's verdict on it.
struct JudgedAnswer {
    ErrnoAction action;
    AnswerSigns signs;
};

// One attempt as the loop sees it: the judged answer, or the client's own
// failure (the request itself, an answer it could not read, or one it turned
// into an error of its own, such as a full drive).
using AttemptOutcome = std::variant<JudgedAnswer, file_api::DriveError>;

// Runs after a write was lost once it had gone out whole, when the pause is
// over and before anything is sent again. It settles what the lost attempt
// did and narrows what the next attempt sends to the rest; it answers false
// when nothing is left, and the call then ends without an answer. A read
// needs none: it is sent again as it stands.
using ResendCheck = std::function<bool()>;

// The retry rule: attempts until an answer the rule takes, a failure it does
// not retry, or the retries are spent. Its failure is the call's failure, its
// kind decided here and only here. A lost write is never sent again as it
// stands: without `before_resend` the call ends at once as unconfirmed; with
// it, only what the check leaves goes out again, and its log line promises no
// retry the rule will not make.
[[nodiscard]] CallResult<void> run_attempts(const PacedCall& call, const std::function<AttemptOutcome()>& attempt,
                                            const ResendCheck& before_resend = {});

}  // namespace vextral::drive_run
