#pragma once
// The drive conversation of one run with one account: every request goes
// through here as a paced call of a call site (the limiter's permit under
// "{account}/{api word}", the retry rule with the site's label and retries,
// the site's judge of the answer). A stop aborts a read in flight at once; a
// write on the wire is given kWriteGrace to bring its answer, so that what the
// drive did is booked, and is aborted after that, so that a stop still ends
// the run within a second. Which requests are writes is the requests' own
// mark (set where the drive client builds them), so that a call site cannot
// say otherwise. A write whose answer was lost after it went out whole is
// never sent again blindly: the caller's check narrows it to what the drive
// did not do, and without a check it fails as unconfirmed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "drive_run/call_failure.h"
#include "drive_run/call_site.h"
#include "file_api/account.h"
#include "drive_run/stall_watch.h"
#include "file_api/file_api_client.h"
#include "file_api/transfer_answer.h"
#include "drive_run/paced_call.h"
#include "pacing/rate_limiter.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::drive_run {


// What a run's record reports of its requests.
struct CallCounters {
    std::atomic<std::int32_t> calls{0};    // requests sent
    std::atomic<std::int32_t> retries{0};  // of them, repetitions
    std::atomic<std::int32_t> limiter_waits{0};
    std::atomic<std::int64_t> limiter_wait_ns{0};
};

struct ConversationSetup {
    pacing::ApiRateLimiter& limiter;
    const file_api::FileApiClient& client;
    runtime::Clock& clock;
    runtime::CancellationToken token;
    std::string account_id;  // the account part of every pacing key ("baidu:{uk}")
    file_api::Account account;
    LogSink log = {};
    std::chrono::milliseconds polling_interval{1000};
    CallCounters* counters = nullptr;
    // A request unanswered this long is noted in the run's log (with `log`).
    std::chrono::milliseconds stall_notice_after{10'000};
};

inline constexpr std::chrono::milliseconds kWriteGrace{700};

template <typename Request>
using AnswerOf =
    typename std::invoke_result_t<Request&, const file_api::FileApiClient&, const file_api::Account&>::value_type;

class DriveConversation {
public:
    explicit DriveConversation(ConversationSetup setup);

    void set_account(std::string account_id, file_api::Account account);
    void set_bdstoken(std::string bdstoken) { account_.bdstoken = std::move(bdstoken); }
    const file_api::Account& account() const { return account_; }
    const std::string& account_id() const { return account_id_; }
    const runtime::CancellationToken& token() const { return token_; }
    bool stopped() const { return token_.is_cancelled(); }
    runtime::Clock& clock() const { return clock_; }
    // True once any call of this conversation met an expired session, from
    // whichever thread it was made.
    bool met_session_expiry() const { return expiry_met_->load(); }
    // The pause between two status queries of a drive task, at least 100 ms.
    std::chrono::milliseconds polling_interval() const { return polling_interval_; }

    // One request of `site`: `request(client, account)` answers
    // file_api::DriveResult<Answer>; the answer comes back once the site's
    // judge calls it a success.
    template <typename Request>
    [[nodiscard]] CallResult<AnswerOf<Request>> call(const CallSite& site, Request&& request) {
        auto answer = send(site, request, {});
        if (!answer) return std::unexpected(std::move(answer.error()));
        if (!*answer) return std::unexpected(CallFailure::unconfirmed_at(site.label));
        return std::move(**answer);
    }

    // A write whose lost answer `check` settles: nullopt when the check found
    // everything done, so that nothing was sent again.
    template <typename Request>
    [[nodiscard]] CallResult<std::optional<AnswerOf<Request>>> write(const CallSite& site, Request&& request,
                                                       const ResendCheck& check) {
        return send(site, request, check);
    }

private:
    using Attempt = std::function<AttemptOutcome(const file_api::FileApiClient&, CallFailure&)>;

    template <typename Request>
    [[nodiscard]] CallResult<std::optional<AnswerOf<Request>>> send(const CallSite& site, Request& request, const ResendCheck& check) {
        using Answer = AnswerOf<Request>;
        std::optional<Answer> answer;
        auto done = attempt_all(
            site,
            [&](const file_api::FileApiClient& client, CallFailure& last) -> AttemptOutcome {
                answer.reset();  // an earlier attempt's answer is no answer to this one
                auto result = request(client, std::as_const(account_));
                if (!result) {
                    last.kind = result.error().is_drive_full() ? CallFailure::Kind::DriveFull : CallFailure::Kind::Failed;
                    return failed_request(result.error());
                }
                auto signs = signs_of(*result);
                last.kind = signs.errno_code == kDriveFullErrno ? CallFailure::Kind::DriveFull : CallFailure::Kind::Failed;
                last.last_errno = signs.errno_code;
                last.last_show_msg = signs.reason;
                auto action = judge(site, signs);
                answer = std::move(*result);
                return action;
            },
            check);
        if (!done) return std::unexpected(std::move(done.error()));
        return answer;
    }

    // An answer without an errno (a share key, say) has been judged by the client already.
    template <typename Answer>
    static AnswerSigns signs_of(const Answer& answer) {
        AnswerSigns signs;
        if constexpr (requires { answer.errno_code; }) signs.errno_code = answer.errno_code;
        if constexpr (std::is_same_v<Answer, file_api::BaiduShareTransferResponse>) {
            signs.reason = file_api::transfer_reason(answer);
            signs.names_conflicts = !file_api::conflicting_names(answer).empty();
        }
        return signs;
    }

    static AttemptOutcome failed_request(const file_api::DriveError& error);
    [[nodiscard]] CallResult<void> attempt_all(const CallSite& site, const Attempt& attempt, const ResendCheck& check);

    pacing::ApiRateLimiter& limiter_;
    runtime::Clock& clock_;
    file_api::FileApiClient client_;  // writes follow the stop after kWriteGrace
    runtime::CancellationToken token_;
    std::string account_id_;
    file_api::Account account_;
    LogSink log_;
    std::chrono::milliseconds polling_interval_;
    CallCounters* counters_;
    std::shared_ptr<std::atomic<bool>> expiry_met_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<StallWatch> stall_watch_;  // with a log only
};

}  // namespace vextral::drive_run
