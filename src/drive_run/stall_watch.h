#pragma once
// Tells a run when one of its drive requests has had no answer for a while.
// A request may wait up to its time limit (two minutes) before it fails, and a
// run that shows nothing for that long looks dead; a note after some seconds
// says the drive is slow, not the program. Each request is told at most once.
// One thread per watch, started by the first request it watches.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vextral::drive_run {

inline constexpr std::string_view kStallNotice = "网盘无响应，正在等待…";

class StallWatch {
public:
    struct Options {
        std::chrono::milliseconds after{10'000};  // how long a request may go unanswered untold
        std::function<void(std::string_view label)> tell;  // called on the watch's thread
    };

    explicit StallWatch(Options options);
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Runs `request` (one attempt of the call named `label`) under the watch.
    template <typename Request>
    auto during(std::string_view label, Request&& request) {
        struct Done {
            StallWatch& watch;
            std::uint64_t id;
            ~Done() { watch.forget(id); }
        } done{*this, watch(label)};
        return request();
    }

private:
    struct Pending {
        std::uint64_t id;
        std::string label;
        std::chrono::steady_clock::time_point due;
    };

    std::uint64_t watch(std::string_view label);
    void forget(std::uint64_t id);
    void run(const std::stop_token& stop);

    Options options_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<Pending> pending_;
    std::uint64_t next_id_ = 0;
    std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace vextral::drive_run
