#include "updater/progress_pacer.h"

namespace vextral::updater {

ProgressPacer::ProgressPacer(std::shared_ptr<runtime::Clock> clock, std::function<void(std::uint64_t)> emit,
                             runtime::Clock::Duration tick)
    : clock_(std::move(clock)), emit_(std::move(emit)), tick_(tick), last_(clock_->now()) {}

void ProgressPacer::add(std::uint64_t bytes) {
    pending_ += bytes;
    if (clock_->now() - last_ >= tick_) flush();
}

void ProgressPacer::flush() {
    last_ = clock_->now();
    if (pending_ == 0) return;
    emit_(pending_);
    pending_ = 0;
}

}  // namespace vextral::updater
