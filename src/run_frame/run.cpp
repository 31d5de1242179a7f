/*
 * Turns the failures a run meets into its expiry event and closing log lines. Drive failures pass
 * through meet while the run works, and end takes the final one; both reach tell_expiry, whose
 * shared flag keeps the event single.
 */
#include "run_frame/run.h"

#include <fmt/format.h>

#include "file_api/drive_error.h"

namespace vextral::run_frame {

const drive_run::CallFailure& Run::meet(const drive_run::CallFailure& failure) {
    if (failure.session_expired()) tell_expiry();
    // Only ever set here, so a later failure does not clear it.
    if (failure.drive_task_running) stop_left_drive_task = true;
    return failure;
}

void Run::tell_expiry() const {
    // exchange reads and sets in one step, so of two threads only one sees false and sends.
    if (!expiry_told->exchange(true)) {
        emit_event(reporter.window, "baidu-session-expired", {{"message", file_api::kSessionExpiredText}});
    }
}

std::unexpected<RunFailure> Run::end(RunFailure failure, const RunClosing& closing) const {
    // A stop returns first, so `closing` has no effect on it.
    if (failure.stopped()) {
        reporter.warning(failure.text());
        return std::unexpected(std::move(failure));
    }
    if (failure.session_expired() || closing.expiry_met) tell_expiry();
    if (closing.line) {
        reporter.error(*closing.line);
    } else if (reporter.stream == LogStream::Sync) {
        // A sync run's log ends on the words its row keeps, whatever ended it.
        reporter.error(fmt::format("任务失败: {}", failure.sync_record_text()));
    } else if (failure.session_expired()) {
        reporter.error(failure.text());
    }
    return std::unexpected(std::move(failure));
}

}  // namespace vextral::run_frame
