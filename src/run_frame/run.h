#pragma once
// What every run of a task has, whatever it does: its id and where its lines
// and progress go, the user's stop, and its clock. A batch run on one account,
// a share-link transfer over many and a sync run each extend it with their own
// state and conversations.

#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "run_frame/run_failure.h"
#include "run_frame/task_events.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::run_frame {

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
    // of run: a stop's warning; an expiry's event (once per run, also when a
    // request met it and the run ended otherwise: `expiry_met`) and its error
    // line. A batch run's failed step has written its own lines already; a
    // sync run ends every failure with "任务失败: {…}". Answers the failure,
    // for the run to return.
    [[nodiscard]] std::unexpected<RunFailure> end(RunFailure failure, bool expiry_met = false) const;

    // Shared by the copies of one run, so that it is told of its expiry once.
    std::shared_ptr<std::atomic<bool>> expiry_told = std::make_shared<std::atomic<bool>>(false);
    // Set when a stop came while a drive task of the run was still running.
    bool stop_left_drive_task = false;
};

}  // namespace vextral::run_frame
