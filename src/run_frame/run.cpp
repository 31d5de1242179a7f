#include "run_frame/run.h"

#include <fmt/format.h>

namespace vextral::run_frame {

std::unexpected<RunFailure> Run::end(RunFailure failure, bool expiry_met) const {
    if (failure.stopped()) {
        reporter.warning(failure.text());
        return std::unexpected(std::move(failure));
    }
    if (failure.session_expired() || expiry_met) reporter.tell_session_expired();
    if (reporter.stream == LogStream::Sync) {
        // A sync run's log ends on the words its row keeps, whatever ended it.
        reporter.error(fmt::format("任务失败: {}", failure.sync_record_text()));
    } else if (failure.session_expired()) {
        reporter.error(failure.text());
    }
    return std::unexpected(std::move(failure));
}

}  // namespace vextral::run_frame
