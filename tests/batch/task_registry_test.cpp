/*
 * Checks the registry that keeps a cancellation token for each running task id. Taking an id out
 * with remove leaves its token untouched, while cancel takes it out and triggers the token; the
 * second test mixes both from several threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "batch/task_registry.h"
#include "support/log_capture.h"

using namespace vextral;

namespace {

TEST(BatchTaskRegistry, CancelRemovesAndCancelsOnce) {
    batch::BatchTaskRegistry registry;
    runtime::CancellationToken a, b;
    // The test's token and the registered one share their state, so a cancel by id is visible
    // through a.
    registry.insert("a", a);
    registry.insert("b", b);
    auto removed = registry.remove("b");
    ASSERT_TRUE(removed);
    EXPECT_FALSE(removed->is_cancelled());
    EXPECT_TRUE(registry.cancel("a"));
    EXPECT_TRUE(a.is_cancelled());
    EXPECT_FALSE(registry.cancel("a"));
    EXPECT_TRUE(registry.list().empty());

    runtime::CancellationToken c, d;
    registry.insert("c", c);
    registry.insert("d", d);
    vextral::testing::LogCapture log;
    registry.cancel_all();
    EXPECT_TRUE(c.is_cancelled() && d.is_cancelled());
    // The capture starts after the earlier cancel, so it holds just these two lines, in id order.
    EXPECT_EQ(log.records(), (std::vector<std::string>{"[vextral::commands::batch][INFO] 取消批量任务: c",
                                                       "[vextral::commands::batch][INFO] 取消批量任务: d"}));
    EXPECT_TRUE(registry.list().empty());
}

TEST(BatchTaskRegistry, ManyThreadsStartStopAndList) {
    batch::BatchTaskRegistry registry;
    std::vector<std::thread> threads;
    std::atomic<int> cancelled{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // The thread number makes ids such as 3:17 unique, so threads never replace each
                // other's entries.
                auto id = std::to_string(t) + ":" + std::to_string(i);
                runtime::CancellationToken token;
                // A waiter on the token must not deadlock a cancel made under the lock.
                token.on_cancel([&] { ++cancelled; });
                registry.insert(id, token);
                (void)registry.list();
                if (i % 2) registry.cancel(id); else registry.remove(id);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Odd rounds cancel and even rounds remove, so 250 of each thread's 500 callbacks fire.
    EXPECT_EQ(cancelled.load(), 8 * 250);
    EXPECT_TRUE(registry.list().empty());
}

}  // namespace
