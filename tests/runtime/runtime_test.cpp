/*
 * Tests the threading pieces that runs are built on: cancellation tokens with callbacks, a fake
 * clock, a first-come semaphore and a worker pool. Most races are staged by waiting for an
 * observable state, such as a count of sleepers or waiters, before the next step is taken. Where
 * real time is used, it either gives a wrong result the chance to show or bounds a wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "runtime/cancellation_token.h"
#include "runtime/clock.h"
#include "runtime/fifo_semaphore.h"
#include "runtime/worker_pool.h"

using namespace std::chrono_literals;
using vextral::runtime::CancelCallbackGuard;
using vextral::runtime::CancellationToken;
using vextral::runtime::FakeClock;
using vextral::runtime::FifoSemaphore;
using vextral::runtime::WorkerPool;

TEST(CancellationToken, CopiesShareOneFlagAndCancelWakesWaiters) {
    CancellationToken token;
    auto copy = token;
    std::thread canceller([&] {
        std::this_thread::sleep_for(20ms);
        copy.cancel();
        copy.cancel();  // idempotent
    });
    auto start = std::chrono::steady_clock::now();
    // A false result means cancelled, not timed out. The 5 s bound below tells a real wake-up from
    // a wait that ran its full 30 s.
    EXPECT_FALSE(token.wait_for(30s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(token.is_cancelled());
    canceller.join();
}

TEST(CancellationToken, CallbackRunsOnceAndAtOnceWhenAlreadyCancelled) {
    CancellationToken token;
    int runs = 0;
    token.on_cancel([&] { ++runs; });
    token.cancel();
    token.cancel();
    EXPECT_EQ(runs, 1);
    // Registered after the cancel, so it runs inside this call; the first callback is not run
    // again, which is why the total is 2 and not 3.
    token.on_cancel([&] { ++runs; });
    EXPECT_EQ(runs, 2);
}

// A scope that ends while its callback runs on the cancelling thread must not
// return before the callback has, or the callback touches a dead stack.
TEST(CancellationToken, RemovingACallbackThatRunsWaitsUntilItReturns) {
    CancellationToken token;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    // Held in an optional so that reset() can run the destructor at a chosen moment, while the
    // callback is still sleeping on the other thread.
    std::optional<CancelCallbackGuard> guard(std::in_place, token, [&] {
        started = true;
        std::this_thread::sleep_for(200ms);
        finished = true;
    });
    std::thread canceller([&] { token.cancel(); });
    while (!started) std::this_thread::yield();
    // Reached once the callback has started; without the wait in the destructor, finished would
    // still be false on the next line.
    guard.reset();
    EXPECT_TRUE(finished);
    canceller.join();
}

TEST(CancellationToken, ACallbackRemovedBeforeItsTurnNeverRuns) {
    CancellationToken token;
    std::atomic<bool> second_ran{false};
    std::optional<CancelCallbackGuard> second;
    // The first callback runs in the middle of cancel() and removes the second, so cancel() has to
    // look up what is still registered and not work through a list copied beforehand.
    CancelCallbackGuard first(token, [&] { second.reset(); });
    second.emplace(token, [&] { second_ran = true; });
    token.cancel();
    EXPECT_FALSE(second_ran);
}

TEST(FakeClock, SleepersWakeOnlyWhenTimeReachesTheirDeadline) {
    FakeClock clock;
    CancellationToken token;
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        EXPECT_TRUE(clock.sleep_for(10s, token));
        woke = true;
    });
    // The deadline is taken from the clock when the sleep begins. Advancing before the thread
    // sleeps would put it at 19 s, and the two steps totalling 10 s would never wake it.
    clock.wait_for_sleepers(1);
    clock.advance(9s);
    // A short real pause lets a sleeper that was woken too early set the flag before it is
    // checked.
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(woke);
    clock.advance(1s);
    sleeper.join();
    EXPECT_TRUE(woke);
}

TEST(FakeClock, CancelEndsAVirtualSleep) {
    FakeClock clock;
    CancellationToken token;
    std::thread sleeper([&] { EXPECT_FALSE(clock.sleep_for(600s, token)); });
    clock.wait_for_sleepers(1);
    token.cancel();
    sleeper.join();
}

TEST(FakeClock, AutoAdvanceJumpsToTheDeadline) {
    // Starts at 1,000 and moves itself, so a sleep of 120 s returns without another thread
    // advancing the clock and leaves it at 1,120.
    FakeClock clock(1'000, true);
    CancellationToken token;
    EXPECT_TRUE(clock.sleep_for(120s, token));
    EXPECT_EQ(clock.unix_seconds(), 1'120);
}

TEST(FifoSemaphore, GrantsInArrivalOrder) {
    FifoSemaphore semaphore(1);
    CancellationToken token;
    ASSERT_TRUE(semaphore.acquire(token));
    std::vector<int> order;
    std::mutex order_mutex;
    std::vector<std::thread> waiters;
    // The permit is already held, so each thread must queue. The loop waits until thread i is
    // counted as waiting before it starts the next, which fixes the arrival order as 0 to 4.
    for (int i = 0; i < 5; ++i) {
        waiters.emplace_back([&, i] {
            ASSERT_TRUE(semaphore.acquire(token));
            {
                std::lock_guard lock(order_mutex);
                order.push_back(i);
            }
            semaphore.release();
        });
        while (semaphore.waiting() < static_cast<std::size_t>(i + 1)) std::this_thread::yield();
    }
    semaphore.release();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(FifoSemaphore, CancelledWaiterLeavesTheQueueAndThePermitGoesToTheNext) {
    FifoSemaphore semaphore(1);
    // Separate tokens let the test cancel the first waiter without touching the second.
    CancellationToken holder, first, second;
    ASSERT_TRUE(semaphore.acquire(holder));
    std::thread a([&] { EXPECT_FALSE(semaphore.acquire(first)); });
    while (semaphore.waiting() < 1) std::this_thread::yield();
    std::atomic<bool> b_got{false};
    std::thread b([&] {
        EXPECT_TRUE(semaphore.acquire(second));
        b_got = true;
    });
    while (semaphore.waiting() < 2) std::this_thread::yield();
    first.cancel();
    a.join();
    EXPECT_EQ(semaphore.waiting(), 1u);
    semaphore.release();
    b.join();
    EXPECT_TRUE(b_got);
    // The released permit went straight to b, which does not give it back, so none is left; a
    // permit handed to the cancelled waiter would have left b blocked.
    EXPECT_EQ(semaphore.available(), 0u);
}

TEST(WorkerPool, AThrowingJobEndsOnlyItself) {
    WorkerPool pool("test", 2);
    std::atomic<int> done{0};
    pool.post([] { throw std::runtime_error("boom"); });
    for (int i = 0; i < 10; ++i) pool.post([&] { ++done; });
    // Shutdown finishes the jobs already posted before it returns, so the count can be read right
    // after it.
    pool.shutdown();
    EXPECT_EQ(done, 10);
}

// Jobs posted in a burst, each blocking until released, must each get a
// worker: a quick job posted after them runs while they all still block.
TEST(WorkerPool, AJobPostedAfterABurstOfBlockingJobsRunsAtOnce) {
    WorkerPool pool("test", 64);
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    int started = 0;
    // Idle workers first, so that the burst finds workers counted as idle.
    for (int i = 0; i < 4; ++i) pool.post([] {});
    std::this_thread::sleep_for(50ms);
    for (int i = 0; i < 20; ++i) {
        pool.post([&] {
            std::unique_lock lock(mutex);
            ++started;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        });
    }
    std::atomic<bool> quick_ran{false};
    pool.post([&] {
        quick_ran = true;
        cv.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, 5s, [&] { return started == 20 && quick_ran; });
        EXPECT_EQ(started, 20);
        EXPECT_TRUE(quick_ran);
        // Set even when the checks above failed, since otherwise the blocked jobs would keep the
        // pool from shutting down.
        released = true;
    }
    cv.notify_all();
    // The pool is declared before the mutex and the condition variable, so its destructor runs
    // after theirs. Shutting down here ends the jobs while the locals they refer to still exist.
    pool.shutdown();
}
