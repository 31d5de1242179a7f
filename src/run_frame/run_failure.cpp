#include "run_frame/run_failure.h"

namespace vextral::run_frame {
namespace {
// A stop while a drive task of the run had not ended: the drive goes on with
// it whatever the run does, and the user is told so.
constexpr std::string_view kStoppedWaitingText = "已停止等待，任务仍在网盘中进行";
}  // namespace

RunFailure RunFailure::of(const drive_run::CallFailure& failure) {
    if (failure.cancelled()) return stop(failure.drive_task_running);
    if (failure.session_expired()) return expiry();
    return because(failure.message);
}

std::string RunFailure::text() const {
    switch (kind) {
        case Kind::Stopped: return std::string(drive_run::kCancelledText);
        case Kind::StoppedWaiting: return std::string(kStoppedWaitingText);
        case Kind::SessionExpired: return std::string(drive_run::kSessionExpiredText);
        case Kind::Failed: return message;
    }
    return message;
}

}  // namespace vextral::run_frame
