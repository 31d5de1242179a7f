#pragma once
// What one run of the bulk-share and advertisement executors works with, and
// the drive steps they share: paced, retried listings that page on to the end,
// and the one way a failed step is told apart (a stop, an expired session, a
// failure of that step alone).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

#include "batch/executor/batch_executor.h"
#include "batch/run/drive_run_parts.h"
#include "batch/task_events.h"
#include "batch/task_history.h"
#include "file_api/file_api_client.h"
#include "pacing/errno_action.h"
#include "pacing/live_batch_config.h"
#include "pacing/pacing_key.h"
#include "pacing/rate_limiter.h"
#include "pacing/retry.h"
#include "platform/event_hub.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::batch {

// How a step of a run failed.
struct StepError {
    enum class Kind {
        Cancelled,       // the task's token fired
        SessionExpired,  // the account's cookies no longer work
        Failed,          // this step failed; `text` says why
    };
    Kind kind;
    std::string text;

    static StepError cancelled() { return {Kind::Cancelled, std::string(kTaskCancelledText)}; }
    static StepError failed(std::string text) { return {Kind::Failed, std::move(text)}; }
};

template <typename T>
using StepResult = std::expected<T, StepError>;

// One run from its start to its end.
struct DriveRun {
    TaskReporter reporter;
    DriveAccount account;
    runtime::CancellationToken token;
    pacing::BatchOperationsConfig config;  // in force when the task started, batch_size >= 1
    file_api::FileApiClient client;        // bound to the token, so a stop aborts a request
    std::shared_ptr<pacing::ApiRateLimiter> limiter;
    std::shared_ptr<runtime::Clock> clock;
    std::string account_id;  // the account part of every pacing key
    std::int64_t started_at = 0;
    BatchCounters counters;

    // The retry rule's frame for one request of `api_word`; its notice lines go
    // to the task log when `log_notices`, else nowhere.
    pacing::PacedCall paced(std::string api_word, std::string label, bool log_notices) const;
    // The polling interval in force, at least 100 ms.
    runtime::Clock::Duration polling_interval() const;

    void emit_progress(std::uint32_t current_batch, std::uint32_t total_batches) const {
        reporter.emit_progress(counters, current_batch, total_batches, started_at);
    }
};

// Takes the start time and the batch settings in force, and clears the stored
// lines an earlier run of the task id left. Every line also goes to the system
// log as "[{program_log_name}:{task id}] {message}" under `log_target`.
DriveRun start_drive_run(const DriveRunParts& parts, const platform::Window& window, const std::string& task_id,
                         const DriveAccount& account, const runtime::CancellationToken& token,
                         std::string program_log_name, std::string_view log_target);

// One request of the drive under the retry rule, its answer judged by its errno
// (classify_errno). The answer comes back only when its errno is 0.
template <typename Request>
auto paced_drive_call(const pacing::PacedCall& call, Request&& request)
    -> std::expected<typename std::invoke_result_t<Request&>::value_type, pacing::RetryError> {
    using Answer = typename std::invoke_result_t<Request&>::value_type;
    std::optional<Answer> answer;
    auto outcome = pacing::detail::run_attempts(call, [&]() -> pacing::detail::AttemptOutcome {
        auto result = request();
        if (!result) {
            const auto& error = result.error();
            if (error.transport) return pacing::detail::failed_request(*error.transport);
            return pacing::detail::failed_request(error.message);
        }
        auto action = pacing::classify_errno(result->errno_code);
        answer = std::move(*result);
        return action;
    });
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return std::move(*answer);
}

// A failure of the retry rule as a step error. A request cut short by a stop
// counts as the stop.
StepError step_error(const DriveRun& run, const pacing::RetryError& error);
// A failure of the client itself (unpaced requests) as a step error.
StepError step_error(const DriveRun& run, const file_api::DriveError& error);

// Every entry of `dir`, `page_size` to a request, page after page until a short
// page, each request paced under "file_list" and retried with `label`; the
// rule's notices are dropped. Any page that fails fails the whole listing, so a
// partial folder never passes for a whole one.
StepResult<std::vector<file_api::FileItem>> list_all_entries(DriveRun& run, const std::string& dir,
                                                             std::int32_t page_size, const std::string& label);

// The same without pacing or retry: one plain request per page.
StepResult<std::vector<file_api::FileItem>> list_all_entries_unpaced(DriveRun& run, const std::string& dir,
                                                                     std::int32_t page_size);

// How a run that went through ends. When nothing failed: `done_line` at
// "success". Otherwise "{run_name}结束，有失败项: 成功 N，失败 N，跳过 N" at
// "error" and the error "有失败项: …" (`more` appended: a failure beside the
// counts), so that the history shows the run as failed.
RunResult<void> close_drive_run(const DriveRun& run, std::string_view run_name, const std::string& done_line,
                                const std::string& more = {});

// A listing that hands back ever more full pages is cut off here and fails.
inline constexpr std::int32_t kMaxListingPages = 10'000;

}  // namespace vextral::batch
