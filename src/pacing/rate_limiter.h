#pragma once
// Paces the drive requests of background work. Per account and API path word it
// keeps a token bucket whose rate adapts to the drive's refusals, a limit on the
// requests in flight, and a cooldown after repeated refusals. Every wait races
// the caller's cancellation token and runs on the injected clock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pacing/batch_config.h"
#include "platform/logging.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"
#include "runtime/fifo_semaphore.h"

namespace vextral::pacing {

// One paced stream of requests. The account part never holds a credential:
// log lines print the key.
struct RateLimitKey {
    std::string account_id;  // "baidu:" and the account's uk
    std::string api_path;    // a path word of the rate table, such as "file_list"

    bool operator==(const RateLimitKey&) const = default;
};

struct RateLimitKeyHash {
    std::size_t operator()(const RateLimitKey& key) const noexcept;
};

// RateLimitKey { account_id: "baidu:1", api_path: "file_list" }
std::string debug_form(const RateLimitKey& key);

// One request slot of a key; destroying the permit gives the slot back.
class RatePermit {
public:
    RatePermit() = default;
    explicit RatePermit(std::shared_ptr<runtime::FifoSemaphore> semaphore) : semaphore_(std::move(semaphore)) {}
    RatePermit(RatePermit&& other) noexcept = default;
    RatePermit& operator=(RatePermit&& other) noexcept;
    RatePermit(const RatePermit&) = delete;
    RatePermit& operator=(const RatePermit&) = delete;
    ~RatePermit() { release(); }

    void release();

private:
    std::shared_ptr<runtime::FifoSemaphore> semaphore_;
};

// A key's pacing state as it stands, for diagnostics and tests.
struct BucketState {
    double tokens;
    double capacity;
    double rate;
    double max_rate;
    std::uint32_t consecutive_failures;
    std::uint32_t consecutive_successes;
    std::optional<runtime::Clock::TimePoint> cooldown_until;
};

class ApiRateLimiter {
public:
    using LogWriter = std::function<void(logging::Level, std::string_view message)>;

    // `config` should hold only usable entries (see apply_limits); `log` defaults
    // to the logging facade with the target vextral::api::rate_limiter.
    explicit ApiRateLimiter(ApiRateLimitConfig config, std::shared_ptr<runtime::Clock> clock = runtime::system_clock(),
                            LogWriter log = {});

    // Returns once one request of `key` may be sent: its token is taken, a slot is
    // free and no cooldown runs. Empty when `cancel` fired first; nothing is held then.
    std::optional<RatePermit> acquire(const RateLimitKey& key, const runtime::CancellationToken& cancel);
    // The drive refused a request of `key` for request frequency.
    void report_rate_limited(const RateLimitKey& key);
    // A request of `key` was answered without such a refusal.
    void report_success(const RateLimitKey& key);

    // Puts a new table in force: buckets keep their refusal history and adopt the
    // new capacity and rate ceiling, slot limits change at once.
    void replace_table(ApiRateLimitConfig config);

    runtime::Clock& clock() const { return *clock_; }
    std::optional<BucketState> bucket_state(const RateLimitKey& key) const;
    std::size_t queued_callers(const RateLimitKey& key) const;

private:
    struct TokenBucket {
        double tokens;  // below 0 while callers wait for tokens they have reserved
        double capacity;
        double rate;
        double max_rate;
        runtime::Clock::TimePoint last_refill;
        std::optional<runtime::Clock::TimePoint> cooldown_until;
        std::uint32_t consecutive_failures = 0;
        std::uint32_t consecutive_successes = 0;
    };
    using Table = std::shared_ptr<const ApiRateLimitConfig>;

    runtime::Clock::Duration take_token(const RateLimitKey& key);
    void give_back_token(const RateLimitKey& key);
    runtime::Clock::Duration cooldown_left(const RateLimitKey& key);
    std::shared_ptr<runtime::FifoSemaphore> semaphore_for(const RateLimitKey& key);
    TokenBucket& bucket_locked(const RateLimitKey& key);

    std::shared_ptr<runtime::Clock> clock_;
    LogWriter log_;

    mutable std::mutex buckets_mutex_;
    Table buckets_table_;
    std::unordered_map<RateLimitKey, TokenBucket, RateLimitKeyHash> buckets_;

    mutable std::mutex semaphores_mutex_;
    Table semaphores_table_;
    std::unordered_map<RateLimitKey, std::shared_ptr<runtime::FifoSemaphore>, RateLimitKeyHash> semaphores_;
};

}  // namespace vextral::pacing
