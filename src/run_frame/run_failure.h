#pragma once
// How a run ended when it did not go through, as a kind. The run and its steps
// only say which end it was; the task frame alone turns it into the text the
// user reads, so the words of each kind are written once, here.

#include <cstdint>
#include <expected>
#include <string>

#include "drive_run/call_failure.h"

namespace vextral::run_frame {

struct RunFailure {
    enum class Kind {
        Stopped,         // the user's stop
        StoppedWaiting,  // the user's stop, while a drive task the run started went on
        SessionExpired,  // the account's cookies no longer work
        DriveFull,       // the drive has no room: the run ends where it met it
        Unconfirmed,     // a write whose answer was lost; `message` names it
        ListingCut,      // a listing the run relied on could not be finished; `message` says where
        Failed,          // the run could not go on; `message` says why
    };
    Kind kind = Kind::Failed;
    std::string message;  // the failure's own words, when it has any
    // What the drive said last, kept as it came: its errno (0 when no answer
    // came) and its own words, for a caller that tells the user more.
    std::int32_t drive_errno = 0;
    std::string drive_words;

    static RunFailure stop(bool drive_task_running = false) {
        return {drive_task_running ? Kind::StoppedWaiting : Kind::Stopped, {}};
    }
    static RunFailure expiry() { return {Kind::SessionExpired, {}}; }
    static RunFailure drive_full() { return {Kind::DriveFull, {}}; }
    static RunFailure because(std::string message) { return {Kind::Failed, std::move(message)}; }
    // The end a drive call's failure makes of the run: each kind as itself,
    // with its own words and the drive's.
    static RunFailure of(const drive_run::CallFailure& failure);

    bool stopped() const { return kind == Kind::Stopped || kind == Kind::StoppedWaiting; }
    bool session_expired() const { return kind == Kind::SessionExpired; }
    bool is_drive_full() const { return kind == Kind::DriveFull; }

    // "任务已取消", "已停止等待，任务仍在网盘中进行", the expired session's
    // text, a full drive's end, or the failure's own words.
    [[nodiscard]] std::string text() const;
    // The words of a failure that ends one item while the run goes on: its
    // own words where it has them (what the drive said, and where it was
    // met), else its kind's.
    [[nodiscard]] std::string item_text() const;
    // The words a sync run's row keeps: an expiry keeps the prefix the
    // interface reads ("SESSION_EXPIRED: …"); any other end, text().
    [[nodiscard]] std::string sync_record_text() const;
};

// A run's end: its value, or how it ended without going through.
template <typename T>
using RunResult = std::expected<T, RunFailure>;

}  // namespace vextral::run_frame
