#include "run_frame/run_failure.h"

namespace vextral::run_frame {

RunFailure RunFailure::of(const drive_run::CallFailure& failure) {
    if (failure.cancelled()) return stop(failure.drive_task_running);
    if (failure.session_expired()) return expiry();
    return because(failure.message);
}

std::string RunFailure::text() const {
    switch (kind) {
        case Kind::Stopped: return std::string(drive_run::kCancelledText);
        case Kind::StoppedWaiting: return std::string(drive_run::kStoppedWaitingText);
        case Kind::SessionExpired: return std::string(drive_run::kSessionExpiredText);
        case Kind::Failed: return message;
    }
    return message;
}

}  // namespace vextral::run_frame
