#include "run_frame/run.h"

namespace vextral::run_frame {

std::unexpected<RunFailure> Run::end(RunFailure failure) const {
    if (failure.stopped()) {
        reporter.warning(failure.text());
    } else if (failure.session_expired()) {
        reporter.tell_session_expired();
        reporter.error(failure.text());
    }
    return std::unexpected(std::move(failure));
}

}  // namespace vextral::run_frame
