#pragma once
// What every run of a task has, whatever it does: its id and where its lines
// and progress go, the user's stop, and its clock. A batch run on one account,
// a share-link transfer over many and a sync run each extend it with their own
// state and conversations.

#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "run_frame/run_failure.h"
#include "run_frame/task_events.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::run_frame {

// How a run's end is closed, beyond what its failure's kind says.
struct RunClosing {
    // A request of the run met an expired session, whatever ended it: the
    // interface hears of it all the same, once.
    bool expiry_met = false;
    // The error line that closes the run's log, in place of the frame's own:
    // the words of the place where the run met its end, when they say more
    // than the end's kind does.
    std::optional<std::string> line = std::nullopt;
};

struct Run {
    TaskReporter reporter;             // the task id, the run's log and its progress
    runtime::CancellationToken token;  // fired by the user's stop

    const std::string& task_id() const { return reporter.task_id; }
    runtime::Clock& clock() const { return *reporter.clock; }
    bool stopped() const { return token.is_cancelled(); }

    // Notes what a drive call's `failure` says of the whole run, as the run
    // meets it: an expired session is told to the interface at once, so that
    // in a run over several accounts it hears of one account's expiry when it
    // happens; a stop that came while a drive task the run started went on
    // makes `stop()` say so. Answers the failure.
    const drive_run::CallFailure& meet(const drive_run::CallFailure& failure);
    // "baidu-session-expired", at most once per run, whether told here, by
    // `meet` or by `end`.
    void tell_expiry() const;
    // The end a stop makes of the run.
    [[nodiscard]] RunFailure stop() const { return RunFailure::stop(stop_left_drive_task); }

    // The last lines of a run that `failure` ends, written here for every kind
    // of run: a stop's warning; an expiry's event (once per run) and its error
    // line. A batch run's failed step has written its own lines already; a
    // sync run ends every failure with "任务失败: {…}". A failure's error line
    // is `closing.line` where the run gives one. Answers the failure, for the
    // run to return.
    [[nodiscard]] std::unexpected<RunFailure> end(RunFailure failure, const RunClosing& closing = {}) const;

    // Shared by the copies of one run, so that it is told of its expiry once.
    std::shared_ptr<std::atomic<bool>> expiry_told = std::make_shared<std::atomic<bool>>(false);
    // Set when a stop came while a drive task of the run was still running.
    bool stop_left_drive_task = false;
};

}  // namespace vextral::run_frame
