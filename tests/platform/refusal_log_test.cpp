/*
 * Checks, on a fake clock, that refused requests are logged at most once per second and the others
 * are only counted.
 */
#include <gtest/gtest.h>

#include "platform/refusal_log.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

namespace {

TEST(RefusalLog, OneShortLinePerSecondWithTheCountOfTheRest) {
    vextral::testing::LogCapture capture;
    auto clock = std::make_shared<vextral::runtime::FakeClock>();
    vextral::platform::RefusalLog log(clock);
    log.note("POST", "/ipc/plugin:app|name", "no valid session cookie");
    // These fall in the same second as the first note, so they only raise the count, which the
    // next printed line reports as 3000.
    for (int i = 0; i < 3000; ++i) log.note("GET", "/" + std::string(2000, 'x'), "foreign Origin");
    clock->advance(1s);
    log.note("GET\r\n", "/a\nb", "foreign Host");
    // Again within a printed line's second; flush writes out the pending count of 1.
    log.note("GET", "/", "foreign Host");
    log.flush();
    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 3u) << capture.text();
    EXPECT_EQ(messages[0], "拒绝请求 POST /ipc/plugin:app|name: no valid session cookie");
    EXPECT_EQ(messages[1], "拒绝请求 GET\\r\\n /a\\nb: foreign Host (此前另有 3000 次请求被拒绝，未逐条记录)");
    EXPECT_EQ(messages[2], "另有 1 次请求被拒绝，未逐条记录");
    // A long path is cut: the whole log stays small however many come.
    EXPECT_LT(capture.text().size(), 600u);
}

}  // namespace
