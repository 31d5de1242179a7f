/*
 * Drives the API rate limiter through token waits, slowdowns, recoveries, cooldowns, slot queues
 * and a table change, and compares its log lines, bucket state and the virtual time spent.
 * Scripted cases run on one thread with a fake clock that moves on by itself during a wait, so the
 * end time is the sum of waits and advances. The cooldown fixture uses a clock that stands still
 * until the test advances it, with real threads that meet on sleeper and queue counts. There the
 * order matters: one caller must be asleep before the next starts, or it is not settled who holds
 * the slot.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "pacing/rate_limiter.h"

using namespace std::chrono_literals;
using vextral::pacing::ApiRateLimitConfig;
using vextral::pacing::ApiRateLimiter;
using vextral::pacing::RateLimitEntry;
using vextral::pacing::RateLimitKey;
using vextral::logging::Level;
using vextral::runtime::CancellationToken;
using vextral::runtime::FakeClock;

namespace {

const RateLimitKey kKey{"baidu:42", "file_list"};
const std::string kKeyText = R"(RateLimitKey { account_id: "baidu:42", api_path: "file_list" })";

// Collects log lines as text for exact comparison. The writer keeps a pointer to this object, so
// it must be declared before the limiter that logs to it and is then destroyed after it. The mutex
// is needed because callers on other threads log while a test reads.
class LogLines {
public:
    ApiRateLimiter::LogWriter writer() {
        return [this](Level level, std::string_view message) {
            std::lock_guard lock(mutex_);
            lines_.push_back((level == Level::Warn ? "WARN " : "INFO ") + std::string(message));
        };
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& line) const {
        // lines() takes the lock and returns a copy. Locking here as well would deadlock, as
        // std::mutex is not recursive.
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Puts the entry under file_list alone; other paths fall back to the default of 0.5 tokens a
// second, capacity 5 and one slot. The numbers of an entry come in that order in the tests below:
// rate, capacity, concurrency.
ApiRateLimitConfig table_with(const RateLimitEntry& entry) {
    ApiRateLimitConfig table;
    table.default_entry = {"默认配置", "", 0.5, 5, 1};
    table.paths.emplace(kKey.api_path, entry);
    return table;
}

// The fake clock's now() begins at 0 even when it is built with 1'700'000'000, so this is the
// virtual time since the test began.
double seconds_on(const FakeClock& clock) { return std::chrono::duration<double>(clock.now().time_since_epoch()).count(); }

enum class Op { Acquire, Limited, Success, Advance };
// One move of a scripted case; seconds is read for Advance alone.
struct Step {
    Op op;
    double seconds = 0;
};
constexpr Step kAcquire{Op::Acquire}, kLimited{Op::Limited}, kSuccess{Op::Success};
Step advance(double seconds) { return {Op::Advance, seconds}; }

// The rate is passed as text so that each case spells out the rounding to three decimals, such as
// 0.0625 as 0.062. The interval is 1/rate in whole seconds: 4 for 0.25, 20 for 0.05 and 0 for 500.
std::string slowdown(const char* rate, int interval) {
    return fmt::format("WARN 令牌桶减速: rate={}/sec (间隔={}s)", rate, interval);
}
// Count and length go together: 3 refusals give 120 s, 4 give 300 s and 5 give 600 s. The first
// two refusals log no such line.
std::string triggered(int failures, int cooldown) {
    return fmt::format("WARN 限流 cooldown 触发: key={}, failure={}, cooldown={}s", kKeyText, failures, cooldown);
}
std::string cooldown_wait(int seconds) { return fmt::format("WARN 限流 cooldown 等待: key={}, wait={}s", kKeyText, seconds); }
std::string token_wait(const char* seconds) {
    return fmt::format("INFO 令牌桶限流等待: key={}, wait={}s", kKeyText, seconds);
}
std::string recovered(const char* rate) { return fmt::format("INFO 令牌桶恢复: rate={}/sec", rate); }

// Plays each script on a fresh limiter. A refusal halves the rate down to a floor of 0.05, and a
// success multiplies it by 1.5 up to the entry's rate: 1000 after three refusals is 125, and two
// successes make it 187.5 and then 281.25. Logs are compared whole and in order, so a step that
// should stay silent is checked too.
TEST(RateLimiter, PacingAdaptationAndCooldownsOnVirtualTime) {
    const RateLimitEntry standard{"查询文件列表", "文件管理", 0.5, 5, 1};
    // end_rate is the unrounded value, such as 210.9375 where the log line shows 210.938.
    struct Case {
        const char* name;
        RateLimitEntry entry;
        std::vector<Step> steps;
        std::vector<std::string> lines;
        double end_seconds;
        double end_rate;
    } cases[] = {
        {"a full bucket lets five through, then each call waits one token's time",
         standard,
         {kAcquire, kAcquire, kAcquire, kAcquire, kAcquire, kAcquire, kAcquire},
         {token_wait("2.0"), token_wait("2.0")},
         4.0,
         0.5},
        {"half a token left: the wait is what the other half takes",
         standard,
         {kAcquire, kAcquire, kAcquire, kAcquire, kAcquire, advance(1), kAcquire},
         {token_wait("1.0")},
         2.0,
         0.5},
        {"refusals halve the rate to its floor; the third, fourth and fifth start cooldowns",
         standard,
         {kLimited, kLimited, kLimited, kLimited, kLimited},
         {slowdown("0.250", 4), slowdown("0.125", 8), slowdown("0.062", 16), triggered(3, 120), slowdown("0.050", 20),
          triggered(4, 300), slowdown("0.050", 20), triggered(5, 600)},
         0,
         0.05},
        {"successes recover by half again up to the entry's rate, then stay silent",
         standard,
         {kLimited, kLimited, kSuccess, kSuccess, kSuccess, kSuccess, kSuccess, kSuccess},
         {slowdown("0.250", 4), slowdown("0.125", 8), recovered("0.188"), recovered("0.281"), recovered("0.422"),
          recovered("0.500")},
         0,
         0.5},
        {"from the floor: 0.075, 0.113, 0.169, 0.253, 0.380, then capped at 0.500",
         {"", "", 0.5, 1000, 1},
         {kLimited, kLimited, kLimited, kLimited, kSuccess, kSuccess, kSuccess, kSuccess, kSuccess, kSuccess,
          kSuccess},
         {slowdown("0.250", 4), slowdown("0.125", 8), slowdown("0.062", 16), triggered(3, 120), slowdown("0.050", 20),
          triggered(4, 300), recovered("0.075"), recovered("0.113"), recovered("0.169"), recovered("0.253"),
          recovered("0.380"), recovered("0.500")},
         0,
         0.5},
        {"a configured rate below the floor is raised to it and stays there",
         {"", "", 0.01, 5, 1},
         {kLimited, kSuccess, kSuccess},
         {slowdown("0.050", 20)},
         0,
         0.05},
        {"a cooldown with 119.6 s left is announced as 119 and waited out",
         {"", "", 1000, 1000, 1},
         {kLimited, kLimited, kLimited, advance(0.4), kAcquire},
         {slowdown("500.000", 0), slowdown("250.000", 0), slowdown("125.000", 0), triggered(3, 120), cooldown_wait(119)},
         120.0,
         125},
        {"at the exact end of the cooldown there is no wait",
         {"", "", 1000, 1000, 1},
         {kLimited, kLimited, kLimited, advance(120), kAcquire},
         {slowdown("500.000", 0), slowdown("250.000", 0), slowdown("125.000", 0), triggered(3, 120)},
         120.0,
         125},
        {"the fifth refusal holds the key for 600 s from that report",
         {"", "", 1000, 1000, 1},
         {kLimited, kLimited, kLimited, advance(10), kLimited, advance(10), kLimited, kAcquire},
         {slowdown("500.000", 0), slowdown("250.000", 0), slowdown("125.000", 0), triggered(3, 120),
          slowdown("62.500", 0), triggered(4, 300), slowdown("31.250", 0), triggered(5, 600), cooldown_wait(600)},
         620.0,
         31.25},
        {"two successes leave the cooldown in place",
         {"", "", 1000, 1000, 1},
         {kLimited, kLimited, kLimited, kSuccess, kSuccess, kAcquire},
         {slowdown("500.000", 0), slowdown("250.000", 0), slowdown("125.000", 0), triggered(3, 120),
          recovered("187.500"), recovered("281.250"), cooldown_wait(120)},
         120.0,
         281.25},
        {"the third success clears the cooldown and the refusal count",
         {"", "", 1000, 1000, 1},
         {kLimited, kLimited, kLimited, kSuccess, kSuccess, kSuccess, kLimited, kAcquire},
         {slowdown("500.000", 0), slowdown("250.000", 0), slowdown("125.000", 0), triggered(3, 120),
          recovered("187.500"), recovered("281.250"), recovered("421.875"), slowdown("210.938", 0)},
         0,
         210.9375},
        {"a refusal after two successes restarts the count: the next cooldown is 300 s",
         {"", "", 1000, 1000, 1},
         {kLimited, kLimited, kLimited, kSuccess, kSuccess, kLimited, kSuccess, kSuccess, kAcquire},
         {slowdown("500.000", 0), slowdown("250.000", 0), slowdown("125.000", 0), triggered(3, 120),
          recovered("187.500"), recovered("281.250"), slowdown("140.625", 0), triggered(4, 300), recovered("210.938"),
          recovered("316.406"), cooldown_wait(300)},
         300.0,
         316.40625},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With true, a wait moves the clock itself. This is the only thread, so on a clock that
        // stood still acquire would sleep for good.
        auto clock = std::make_shared<FakeClock>(1'700'000'000, true);
        LogLines log;
        ApiRateLimiter limiter(table_with(c.entry), clock, log.writer());
        CancellationToken token;
        for (const auto& step : c.steps) {
            switch (step.op) {
                // The permit is a temporary and is released before the next step. If it were kept,
                // the next acquire would wait for the single slot with nobody to free it.
                case Op::Acquire: ASSERT_TRUE(limiter.acquire(kKey, token).has_value()); break;
                case Op::Limited: limiter.report_rate_limited(kKey); break;
                case Op::Success: limiter.report_success(kKey); break;
                // Rounds to whole nanoseconds where a plain conversion would cut: 0.4 s becomes
                // 400,000,000 ns.
                case Op::Advance: clock->advance(std::chrono::nanoseconds(std::llround(step.seconds * 1e9))); break;
            }
        }
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_DOUBLE_EQ(seconds_on(*clock), c.end_seconds);
        ASSERT_TRUE(limiter.bucket_state(kKey));
        EXPECT_DOUBLE_EQ(limiter.bucket_state(kKey)->rate, c.end_rate);
    }
}

// A bucket belongs to the pair of account and path. file_list holds a single token here, so two
// accounts sharing a bucket would make the second one wait.
TEST(RateLimiter, KeysAreSeparateAndUnknownWordsUseTheDefaultEntry) {
    auto clock = std::make_shared<FakeClock>(1'700'000'000, true);
    LogLines log;
    ApiRateLimiter limiter(table_with({"", "", 0.5, 1, 1}), clock, log.writer());
    CancellationToken token;
    // Success on a key that was never used creates nothing.
    limiter.report_success({"baidu:1", "unknown_a"});
    EXPECT_FALSE(limiter.bucket_state({"baidu:1", "unknown_a"}));
    // Unknown words get the default entry (capacity 5), each its own bucket.
    for (const auto* word : {"unknown_a", "unknown_b"}) {
        // Five calls use up the default capacity exactly, so a bucket shared by the two words
        // would make the second word wait.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(limiter.acquire({"baidu:1", word}, token));
        EXPECT_EQ(limiter.bucket_state({"baidu:1", word})->capacity, 5);
    }
    // Another account of the same word has its own bucket too.
    ASSERT_TRUE(limiter.acquire({"baidu:1", "file_list"}, token));
    ASSERT_TRUE(limiter.acquire({"baidu:2", "file_list"}, token));
    // A wait would move this clock, so a time of 0 shows that none of the twelve acquires waited.
    EXPECT_EQ(clock->now().time_since_epoch(), 0ns);
    EXPECT_TRUE(log.lines().empty());
    // A refusal on a fresh key creates its bucket full, then halves it.
    limiter.report_rate_limited({"baidu:3", "file_list"});
    auto fresh = limiter.bucket_state({"baidu:3", "file_list"});
    ASSERT_TRUE(fresh);
    // The refusal changes the rate alone: the one token stays, while 0.5 becomes 0.25.
    EXPECT_EQ(fresh->tokens, 1);
    EXPECT_EQ(fresh->rate, 0.25);
}

// The account holds a real quote, backslash and newline, and the path a real tab. The expected
// text is a raw string, so its backslashes are characters of the output.
TEST(RateLimiter, KeyDebugFormEscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(vextral::pacing::debug_form({"a\"b\\c\n", "x\ty"}),
              R"(RateLimitKey { account_id: "a\"b\\c\n", api_path: "x\ty" })");
}

// Cooldown with a concurrency of 1: the first caller sleeps it out holding the
// slot, the others queue for the slot.
class RateLimiterCooldown : public ::testing::Test {
protected:
    // Three refusals start a 120 s cooldown at time 0 and cut the rate from 1000 to 125, while the
    // 1000 tokens stay. With that many tokens, callers wait for the cooldown or the slot and not
    // for a token.
    RateLimiterCooldown() : clock_(std::make_shared<FakeClock>()), limiter_(table_with({"", "", 1000, 1000, 1}), clock_, log_.writer()) {
        for (int i = 0; i < 3; ++i) limiter_.report_rate_limited(kKey);
    }
    // Cancel comes before join: a caller may still be asleep on a clock that nobody advances any
    // more, and joining it first would hang.
    ~RateLimiterCooldown() override {
        for (auto& token : tokens_) token.cancel();
        for (auto& thread : threads_) thread.join();
    }
    // Starts a caller; `done` counts callers that got their permit.
    void start_caller(int index) {
        threads_.emplace_back([this, index] {
            // index picks the caller's token and result and must be 0 to 2. The permit lives until
            // the lambda ends, so the slot passes on just after the result is set.
            auto permit = limiter_.acquire(kKey, tokens_[index]);
            results_[index] = permit ? 1 : -1;
        });
    }
    // Threads meet on conditions, not on time; the bound only keeps a broken
    // build from hanging.
    void wait_until(const std::function<bool()>& condition) {
        // Measured in real time, as the fake clock stands still. FAIL returns from the function
        // around it, which has to be void for that.
        auto give_up = std::chrono::steady_clock::now() + 30s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > give_up) FAIL() << "condition never came";
            std::this_thread::yield();
        }
    }

    LogLines log_;
    std::shared_ptr<FakeClock> clock_;
    // Declared after the log and the clock it uses, so it is destroyed before them.
    ApiRateLimiter limiter_;
    CancellationToken tokens_[3];
    // 0 while the caller waits, 1 once it got a permit, -1 when acquire gave none. Atomic because
    // callers write while the test polls.
    std::atomic<int> results_[3] = {0, 0, 0};
    std::vector<std::thread> threads_;
};

TEST_F(RateLimiterCooldown, CancellingTheSleeperHandsTheSlotToTheNextCallerAtOnce) {
    start_caller(0);
    // Only once caller 0 sleeps is it sure to hold the slot; started sooner, caller 1 could take
    // it first.
    clock_->wait_for_sleepers(1);
    start_caller(1);
    wait_until([&] { return limiter_.queued_callers(kKey) == 1; });
    tokens_[0].cancel();
    // The queued caller gets the slot and finds the cooldown still running.
    wait_until([&] { return results_[0] == -1 && clock_->sleepers() == 1 && limiter_.queued_callers(kKey) == 0; });
    // Virtual time has not moved, so it was the cancel that freed the slot and not the end of the
    // cooldown.
    EXPECT_EQ(clock_->now().time_since_epoch(), 0ns);
    clock_->advance(120s);
    wait_until([&] { return results_[1] != 0; });
    EXPECT_EQ(results_[1], 1);
    auto lines = log_.lines();
    // One line comes from the sleeper and one from its successor, both with 120 s as no time
    // passed between them.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), cooldown_wait(120)), 2);
}

// Caller 1 waits for the slot and not for the clock, so its cancel has to wake it in the queue.
// Caller 2 then takes over from caller 0.
TEST_F(RateLimiterCooldown, ACancelledQueuedCallerLeavesTheQueueAndTheNextOneMovesUp) {
    start_caller(0);
    clock_->wait_for_sleepers(1);
    start_caller(1);
    wait_until([&] { return limiter_.queued_callers(kKey) == 1; });
    start_caller(2);
    wait_until([&] { return limiter_.queued_callers(kKey) == 2; });
    tokens_[1].cancel();
    wait_until([&] { return results_[1] == -1 && limiter_.queued_callers(kKey) == 1; });
    tokens_[0].cancel();
    wait_until([&] { return results_[0] == -1 && clock_->sleepers() == 1 && limiter_.queued_callers(kKey) == 0; });
    // The two that stopped sent nothing and gave their tokens back.
    EXPECT_EQ(limiter_.bucket_state(kKey)->tokens, 999);
    clock_->advance(120s);
    wait_until([&] { return results_[2] != 0; });
    EXPECT_EQ(results_[2], 1);
}

TEST_F(RateLimiterCooldown, ACooldownExtendedDuringTheSleepIsSleptAgain) {
    start_caller(0);
    clock_->wait_for_sleepers(1);
    clock_->advance(60s);
    limiter_.report_rate_limited(kKey);  // fourth refusal: 300 s from now
    // Time is now 120, the end the caller first slept for. The fourth refusal came at 60, so the
    // cooldown runs to 360.
    clock_->advance(60s);
    // Woken at the old end, the caller finds 240 s of the new cooldown left.
    // The log line comes before the new sleep begins: advancing before it has
    // begun would move its deadline too.
    wait_until([&] { return log_.contains(cooldown_wait(240)) && clock_->sleepers() == 1; });
    EXPECT_EQ(results_[0], 0);
    clock_->advance(240s);
    wait_until([&] { return results_[0] != 0; });
    EXPECT_EQ(results_[0], 1);
}

// The first call takes the only token, so the second has to sleep 2 s at 0.5 tokens a second. The
// clock stands still, which leaves the cancel as the one thing that wakes it.
TEST(RateLimiter, ACancelledTokenSleeperTakesNoSlotAndGivesItsTokenBack) {
    auto clock = std::make_shared<FakeClock>();
    LogLines log;
    ApiRateLimiter limiter(table_with({"", "", 0.5, 1, 1}), clock, log.writer());
    CancellationToken first, second;
    ASSERT_TRUE(limiter.acquire(kKey, first));
    std::atomic<int> result{0};
    std::thread sleeper([&] { result = limiter.acquire(kKey, second) ? 1 : -1; });
    clock->wait_for_sleepers(1);
    second.cancel();
    sleeper.join();
    EXPECT_EQ(result, -1);
    // The same 0 that the first call left: the cancelled caller owes nothing, and no time has
    // passed for a refill.
    EXPECT_EQ(limiter.bucket_state(kKey)->tokens, 0);
    // A caller that was cancelled before it asked gets nothing.
    EXPECT_FALSE(limiter.acquire(kKey, second));
}

TEST(RateLimiter, ReplacedTableChangesSlotsAndCeilingsButKeepsRefusals) {
    auto clock = std::make_shared<FakeClock>(1'700'000'000, true);
    LogLines log;
    ApiRateLimiter limiter(table_with({"", "", 0.5, 5, 1}), clock, log.writer());
    CancellationToken token;
    // Kept to the end of the test, this permit fills the only slot of the first table. Without the
    // new limit the next acquire on this thread would not return.
    auto held = limiter.acquire(kKey, token);
    ASSERT_TRUE(held);
    // Slows another account, so that one bucket at full rate and one slowed bucket go through the
    // same replacement.
    limiter.report_rate_limited({"baidu:7", "file_list"});
    limiter.replace_table(table_with({"", "", 2, 10, 2}));
    // The key's slot limit is now 2: a second permit comes while the first is held.
    auto second = limiter.acquire(kKey, token);
    EXPECT_TRUE(second);
    auto state = limiter.bucket_state(kKey);
    // This key was not refused, so its rate follows the table from 0.5 to 2.
    EXPECT_EQ(state->rate, 2);
    EXPECT_EQ(state->capacity, 10);
    // A slowed bucket keeps its rate and its refusal, and recovers to the new ceiling.
    auto slowed = limiter.bucket_state({"baidu:7", "file_list"});
    EXPECT_EQ(slowed->rate, 0.25);
    EXPECT_EQ(slowed->max_rate, 2);
    EXPECT_EQ(slowed->consecutive_failures, 1u);
}

// Sixteen threads share one key with three slots. No token is cancelled, so all 3200 acquires must
// end in a permit, while refusals and successes keep changing the rate under the waiting callers.
TEST(RateLimiter, ManyThreadsOnOneKeyNeverExceedItsConcurrency) {
    auto clock = std::make_shared<FakeClock>(1'700'000'000, true);
    ApiRateLimiter limiter(table_with({"", "", 50, 20, 3}), clock, [](Level, std::string_view) {});
    std::atomic<int> in_flight{0}, most{0}, granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            CancellationToken token;
            for (int i = 0; i < 200; ++i) {
                auto permit = limiter.acquire(kKey, token);
                if (!permit) continue;
                int now = ++in_flight;
                int seen = most.load();
                // Raises the maximum without a lock. A failed exchange reloads seen, so the loop
                // ends when the exchange succeeds or another thread has stored a value at least as
                // high.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {}
                ++granted;
                std::this_thread::yield();
                // Counted up after the permit is granted and down before it is released at the end
                // of the loop body, so in_flight cannot exceed the permits that are out.
                --in_flight;
                // Adding t staggers the refusals, so the threads do not all report them in the
                // same round.
                if ((i + t) % 7 == 0) limiter.report_rate_limited(kKey);
                else limiter.report_success(kKey);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(granted, 16 * 200);
    EXPECT_LE(most, 3);
    EXPECT_GE(most, 1);
}

}  // namespace
