// A request that goes unanswered past the watch's time is told once, by its
// label, while it still waits; one answered in time is never told.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drive_run/stall_watch.h"

namespace vextral::drive_run {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

struct Told {
    std::mutex mutex;
    std::vector<std::string> labels;
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return labels;
    }
};

StallWatch::Options telling(Told& told, std::chrono::milliseconds after) {
    return {.after = after, .tell = [&told](std::string_view label) {
                std::lock_guard lock(told.mutex);
                told.labels.emplace_back(label);
            }};
}

TEST(StallWatch, TellsALateRequestOnceWhileItWaitsAndNeverAQuickOne) {
    Told told;
    StallWatch watch(telling(told, 50ms));
    EXPECT_EQ(watch.during("快", [] { return 1; }), 1);
    std::vector<std::string> seen_while_waiting;
    watch.during("查询文件列表", [&] {
        std::this_thread::sleep_for(300ms);
        seen_while_waiting = told.taken();
        return 0;
    });
    EXPECT_THAT(seen_while_waiting, ElementsAre("查询文件列表"));
    std::this_thread::sleep_for(100ms);
    EXPECT_THAT(told.taken(), ElementsAre("查询文件列表"));
}

TEST(StallWatch, RequestsOnSeveralThreadsAreToldEachByItsOwnLabel) {
    Told told;
    StallWatch watch(telling(told, 50ms));
    auto slow = [&](const char* label) {
        return std::async(std::launch::async, [&watch, label] {
            watch.during(label, [] {
                std::this_thread::sleep_for(250ms);
                return 0;
            });
        });
    };
    auto first = slow("列出子目录");
    auto second = slow("转存");
    watch.during("快", [] { return 0; });
    first.get();
    second.get();
    auto labels = told.taken();
    std::sort(labels.begin(), labels.end());
    EXPECT_THAT(labels, ElementsAre("列出子目录", "转存"));
}

}  // namespace
}  // namespace vextral::drive_run
