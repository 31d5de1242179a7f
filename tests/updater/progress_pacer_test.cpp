#include <gtest/gtest.h>

#include "runtime/clock.h"
#include "updater/progress_pacer.h"

using namespace std::chrono_literals;

TEST(ProgressPacer, AtMostOneEventATickAddingUpToTheBytes) {
    auto clock = std::make_shared<vextral::runtime::FakeClock>();
    std::vector<std::uint64_t> sent;
    vextral::updater::ProgressPacer pacer(clock, [&](std::uint64_t bytes) { sent.push_back(bytes); });
    for (int i = 0; i < 50; ++i) {
        pacer.add(1000);
        clock->advance(10ms);  // 50 pieces over half a second
    }
    pacer.flush();
    EXPECT_LE(sent.size(), 6u);
    EXPECT_GE(sent.size(), 4u);
    std::uint64_t sum = 0;
    for (auto bytes : sent) sum += bytes;
    EXPECT_EQ(sum, 50'000u);
    pacer.flush();
    EXPECT_LE(sent.size(), 6u) << "nothing held: no empty event";
}
