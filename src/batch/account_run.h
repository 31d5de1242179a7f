#pragma once
// One run of a batch task on one drive account (bulk share, clean-ads,
// insert-ads): where its lines go, its stop, the batch settings in force, its
// drive conversation and its counters; and how such a run ends.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "batch/executor_parts.h"
#include "batch/run_outcome.h"
#include "batch/run_result.h"
#include "run_frame/run.h"
#include "run_frame/task_progress.h"
#include "run_frame/task_events.h"
#include "drive_run/drive_conversation.h"
#include "drive_run/listing.h"
#include "drive_run/lost_answer.h"
#include "pacing/live_batch_config.h"
#include "platform/event_hub.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::batch {

struct AccountRun : run_frame::Run {
    file_api::Account account;
    pacing::BatchOperationsConfig config;  // in force when the task started, batch_size >= 1
    drive_run::DriveConversation drive;
    std::int64_t started_at = 0;  // Unix seconds
    run_frame::BatchCounters counters;

    void emit_progress(std::uint32_t current_batch, std::uint32_t total_batches) const {
        reporter.emit_progress(counters, current_batch, total_batches, started_at);
    }
};

// The drive conversation of a task with `account`: the retry rule's lines go
// to the task's log.
drive_run::DriveConversation open_task_conversation(pacing::ApiRateLimiter& limiter, const file_api::FileApiClient& client,
                                                    runtime::Clock& clock, const run_frame::TaskReporter& reporter,
                                                    const runtime::CancellationToken& token, std::string account_id,
                                                    file_api::Account account, std::chrono::milliseconds polling_interval);

// Takes the start time and the batch settings in force, and clears the stored
// lines an earlier run of the task id left. Every line also goes to the system
// log as "[{program_log_name}:{task id}] {message}" under `log_target`.
AccountRun start_account_run(const ExecutorParts& parts, const platform::Window& window, const std::string& task_id,
                             const file_api::Account& account, const runtime::CancellationToken& token,
                             std::string program_log_name, std::string_view log_target);

// How a run that went through ends. When nothing failed: `done_line` at
// "success". Otherwise "{run_name}结束，有失败项: 成功 N，失败 N，跳过 N" at
// "error" and the error "有失败项: …" (`more` appended: a failure beside the
// counts), so that the history shows the run as failed.
[[nodiscard]] RunResult<void> close_account_run(const AccountRun& run, std::string_view run_name, const std::string& done_line,
                                  const std::string& more = {});

// The end of a chunk the drive accepted: its task waited for (none when
// `taskid` is 0). A task that did not succeed books the chunk's `items` as
// errors under the line `failure_line(why)`. Answers whether the task
// succeeded; fails only when the run ends here (a stop, an expired session).
[[nodiscard]] StepResult<bool> finish_accepted_chunk(AccountRun& run, std::int64_t taskid, std::uint32_t items,
                                       const std::function<std::string(const std::string& why)>& failure_line);

// The check before a chunk whose answer was lost goes again: the folders
// `state_of(folders, item)` asks for are listed with `site`, `page_size`
// entries a request. What the check found done goes to `book_done`, what it
// could not tell is booked unconfirmed, and the rest stays in `pending` to be
// sent again. Answers whether to send again: not when nothing is left, nor
// after a stop, which books nothing.
template <typename Item, typename StateOf, typename BookDone>
[[nodiscard]] bool settle_lost_chunk(AccountRun& run, std::vector<Item>& pending, const drive_run::CallSite& site,
                                     std::int32_t page_size, StateOf&& state_of, BookDone&& book_done) {
    auto split = drive_run::split_after_lost_answer(
        pending, [&](const std::string& dir) { return drive_run::folder_names(run.drive, site, dir, page_size); },
        state_of);
    if (run.stopped()) return false;
    book_done(split.done);
    for (const auto& item : split.unsure) book_unconfirmed(run.reporter, run.counters, item.path);
    pending = std::move(split.resend);
    return !pending.empty();
}

}  // namespace vextral::batch
