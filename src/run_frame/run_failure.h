#pragma once
// How a run ended when it did not go through, as a kind. The run and its steps
// only say which end it was; the task frame alone turns it into the text the
// user reads, so the text of a stop or an expired session is written once.

#include <expected>
#include <string>

#include "drive_run/call_failure.h"

namespace vextral::run_frame {

struct RunFailure {
    enum class Kind {
        Stopped,         // the user's stop
        StoppedWaiting,  // the user's stop, while a drive task the run started went on
        SessionExpired,  // the account's cookies no longer work
        Failed,          // the run could not go on; `message` says why
    };
    Kind kind = Kind::Failed;
    std::string message;  // of a failure only

    static RunFailure stop(bool drive_task_running = false) {
        return {drive_task_running ? Kind::StoppedWaiting : Kind::Stopped, {}};
    }
    static RunFailure expiry() { return {Kind::SessionExpired, {}}; }
    static RunFailure because(std::string message) { return {Kind::Failed, std::move(message)}; }
    // The end a drive call's failure makes of the run: a stop and an expiry as
    // themselves, any other failure with its own text.
    static RunFailure of(const drive_run::CallFailure& failure);

    bool stopped() const { return kind == Kind::Stopped || kind == Kind::StoppedWaiting; }
    bool session_expired() const { return kind == Kind::SessionExpired; }

    // "任务已取消", "已停止等待，任务仍在网盘中进行", the expired session's
    // text, or the failure's own.
    [[nodiscard]] std::string text() const;
};

// A run's end: its value, or how it ended without going through.
template <typename T>
using RunResult = std::expected<T, RunFailure>;

}  // namespace vextral::run_frame
