#include "drive_run/drive_conversation.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

namespace vextral::drive_run {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kLeastPollingInterval{100};
// A limiter that hands out its permit at once is no wait worth counting.
constexpr auto kCountedWait = 1ms;

// A stop or an expiry is the rule's own verdict; any other failure keeps the
// kind its last attempt found (a full drive, say).
CallFailure::Kind failure_kind(RetryError::Kind kind, CallFailure::Kind of_last_attempt) {
    switch (kind) {
        case RetryError::Kind::SessionExpired: return CallFailure::Kind::SessionExpired;
        case RetryError::Kind::Cancelled: return CallFailure::Kind::Cancelled;
        case RetryError::Kind::Unconfirmed: return CallFailure::Kind::Unconfirmed;
        case RetryError::Kind::Drive:
        case RetryError::Kind::Request: break;
    }
    return of_last_attempt;
}

// A token that follows `token` after `grace`: the waiting is done on a thread
// of its own, since a cancel callback must not block.
runtime::CancellationToken following_after(const runtime::CancellationToken& token, std::chrono::milliseconds grace) {
    runtime::CancellationToken later;
    token.on_cancel([later, grace] {
        std::thread([later, grace] {
            std::this_thread::sleep_for(grace);
            later.cancel();
        }).detach();
    });
    return later;
}

}  // namespace

DriveConversation::DriveConversation(ConversationSetup setup)
    : limiter_(setup.limiter),
      clock_(setup.clock),
      client_(setup.client.bound_to(setup.token, following_after(setup.token, kWriteGrace))),
      token_(std::move(setup.token)),
      account_id_(std::move(setup.account_id)),
      account_(std::move(setup.account)),
      log_(std::move(setup.log)),
      polling_interval_(std::max(setup.polling_interval, kLeastPollingInterval)),
      counters_(setup.counters) {
    if (!log_) return;
    stall_watch_ = std::make_shared<StallWatch>(StallWatch::Options{
        .after = setup.stall_notice_after,
        .tell = [log = log_](std::string_view label) { log(common::LogLevel::Warning, fmt::format("{}: {}", label, kStallNotice)); },
    });
}

void DriveConversation::set_account(std::string account_id, file_api::Account account) {
    account_id_ = std::move(account_id);
    account_ = std::move(account);
}

AttemptOutcome DriveConversation::failed_request(const file_api::DriveError& error) {
    if (error.is_session_expired()) return ErrnoAction::session_expired();
    return drive_run::failed_request(error);
}

CallResult<void> DriveConversation::attempt_all(const CallSite& site, const Attempt& attempt, const ResendCheck& check) {
    LogSink sink;
    if (site.run_log && log_) sink = log_;
    PacedCall call{limiter_,         {account_id_, std::string(site.api_key)},
                           std::string(site.label), site.max_retries,
                           std::move(sink), token_,
                           site.api_key.empty()};
    const auto& client = client_;
    CallFailure last;
    std::uint32_t attempts = 0;
    // When the next attempt would start if the limiter let it through at once.
    auto ready_at = clock_.now();
    auto outcome = run_attempts(
        call,
        [&]() -> AttemptOutcome {
            if (counters_) {
                auto waited = clock_.now() - ready_at;
                if (waited >= kCountedWait) {
                    ++counters_->limiter_waits;
                    counters_->limiter_wait_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count();
                }
                ++counters_->calls;
                if (attempts > 0) ++counters_->retries;
            }
            auto result = stall_watch_ ? stall_watch_->during(site.label, [&] { return attempt(client, last); })
                                       : attempt(client, last);
            auto pause = std::chrono::seconds(5 * (attempts + 1));
            ++attempts;
            if (const auto* action = std::get_if<ErrnoAction>(&result)) pause = action->delay;
            ready_at = clock_.now() + pause;
            return result;
        },
        check);
    if (outcome) return {};
    auto& error = outcome.error();
    last.kind = failure_kind(error.kind, last.kind);
    last.message = std::move(error.message);
    last.transport = std::move(error.request_error);
    if (last.session_expired()) expiry_met_->store(true);
    // A request that a stop aborted in flight ends as the stop.
    if (last.failed() && last.transport && token_.is_cancelled()) {
        last.kind = CallFailure::Kind::Cancelled;
        last.message = std::string(kCancelledText);
    } else if (last.failed() && last.transport) {
        // The transport's text alone ("连接超时") does not say it was the network.
        last.message = fmt::format("网络错误: {}", last.message);
    }
    return std::unexpected(std::move(last));
}

}  // namespace vextral::drive_run
