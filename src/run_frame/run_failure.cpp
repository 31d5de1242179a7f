/*
 * Maps a drive call's failure to the kind of end it makes of a run, and turns that kind into text
 * for the log, a single item or a sync row. The kinds with fixed words ignore `message` in text();
 * the others rely on it.
 */
#include "run_frame/run_failure.h"

namespace vextral::run_frame {
namespace {
// A stop while a drive task of the run had not ended: the drive goes on with
// it whatever the run does, and the user is told so.
constexpr std::string_view kStoppedWaitingText = "已停止等待，任务仍在网盘中进行";
constexpr std::string_view kDriveFullText = "网盘空间不足，任务已终止";

RunFailure::Kind kind_of(const drive_run::CallFailure& failure) {
    using Call = drive_run::CallFailure::Kind;
    // There is no default case, so a compiler that checks enum switches can point out an unhandled
    // kind.
    switch (failure.kind) {
        // The one kind that splits in two, by whether the drive task was still running.
        case Call::Cancelled: return failure.drive_task_running ? RunFailure::Kind::StoppedWaiting : RunFailure::Kind::Stopped;
        case Call::SessionExpired: return RunFailure::Kind::SessionExpired;
        case Call::DriveFull: return RunFailure::Kind::DriveFull;
        case Call::Unconfirmed: return RunFailure::Kind::Unconfirmed;
        case Call::ListingCut: return RunFailure::Kind::ListingCut;
        case Call::Failed: break;
    }
    return RunFailure::Kind::Failed;
}

}  // namespace

RunFailure RunFailure::of(const drive_run::CallFailure& failure) {
    // The fields are filled by position, so this order must follow the struct's.
    return {kind_of(failure), failure.message, failure.last_errno, failure.last_show_msg};
}

std::string RunFailure::text() const {
    switch (kind) {
        case Kind::Stopped: return std::string(drive_run::kCancelledText);
        case Kind::StoppedWaiting: return std::string(kStoppedWaitingText);
        case Kind::SessionExpired: return std::string(drive_run::kSessionExpiredText);
        case Kind::DriveFull: return std::string(kDriveFullText);
        case Kind::Unconfirmed:
        case Kind::ListingCut:
        case Kind::Failed: break;
    }
    return message;
}

// A full drive made by of() with the message "X" gives "X" here but the fixed text in text(); one
// made by drive_full() has no message and gives the fixed text in both.
std::string RunFailure::item_text() const { return message.empty() ? text() : message; }

std::string RunFailure::sync_record_text() const {
    return session_expired() ? std::string(file_api::kSessionExpiredError) : text();
}

}  // namespace vextral::run_frame
