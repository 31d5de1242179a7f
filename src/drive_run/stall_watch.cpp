#include "drive_run/stall_watch.h"

#include <algorithm>

namespace vextral::drive_run {

StallWatch::StallWatch(Options options) : options_(std::move(options)) {}

std::uint64_t StallWatch::watch(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
    auto id = next_id_++;
    pending_.push_back({id, std::string(label), std::chrono::steady_clock::now() + options_.after});
    changed_.notify_all();
    return id;
}

void StallWatch::forget(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(pending_, [id](const Pending& pending) { return pending.id == id; });
}

void StallWatch::run(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (pending_.empty()) {
            changed_.wait(lock, stop, [this] { return !pending_.empty(); });
            continue;
        }
        // Every request waits as long, so the first one watched is due first.
        auto first = pending_.front();
        if (std::chrono::steady_clock::now() < first.due) {
            changed_.wait_until(lock, stop, first.due, [] { return false; });
            continue;
        }
        pending_.erase(pending_.begin());
        lock.unlock();
        if (options_.tell) options_.tell(first.label);
        lock.lock();
    }
}

}  // namespace vextral::drive_run
