/*
 * Paces requests per key, an account and a path word, through three gates passed in order: a token
 * bucket for the rate, a FIFO semaphore for concurrency, and a cooldown after repeated refusals.
 * acquire() returns a permit once all three are passed, and the reported outcomes then slow the
 * bucket or speed it up again. Buckets and semaphores are created on first use from the rate
 * table, each map with its own mutex and table pointer. No mutex is held while a caller sleeps or
 * waits for a permit.
 */
#include "pacing/rate_limiter.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/json_record_writer.h"

namespace vextral::pacing {
namespace {

constexpr std::string_view kTarget = "vextral::api::rate_limiter";
// Halving stops here, at one request per 20 s, so repeated refusals cannot drive the rate, which
// waits are divided by, down to zero.
constexpr double kRateFloor = 0.05;
// Far beyond any real wait, and well inside what a nanosecond count can hold.
constexpr double kLongestWaitSeconds = 1e9;

using Duration = runtime::Clock::Duration;

double seconds_of(Duration duration) { return static_cast<double>(duration.count()) / 1e9; }

// Clamping comes before the conversion to nanoseconds, which would overflow for huge values. A
// rate of 0 gives an infinite wait, which becomes 1e9 s.
Duration duration_of(double seconds) {
    seconds = std::clamp(seconds, 0.0, kLongestWaitSeconds);
    return Duration(std::llround(seconds * 1e9));
}

// Used from the third failure on: 3 gives 120 s, 4 gives 300 s, 5 and more give 600 s.
std::chrono::seconds cooldown_for(std::uint32_t failures) {
    if (failures >= 5) return std::chrono::seconds(600);
    if (failures == 4) return std::chrono::seconds(300);
    return std::chrono::seconds(120);
}

}  // namespace

std::size_t RateLimitKeyHash::operator()(const RateLimitKey& key) const noexcept {
    auto h = std::hash<std::string>{}(key.account_id);
    return h ^ (std::hash<std::string>{}(key.api_path) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

std::string debug_form(const RateLimitKey& key) {
    return "RateLimitKey { account_id: " + common::debug_quote(key.account_id) +
           ", api_path: " + common::debug_quote(key.api_path) + " }";
}

RatePermit& RatePermit::operator=(RatePermit&& other) noexcept {
    // Without this test a self-move would release the permit and lose it. Otherwise the permit
    // already held goes back before the new one is taken over.
    if (this != &other) {
        release();
        semaphore_ = std::move(other.semaphore_);
    }
    return *this;
}

// Dropping the pointer makes a second call do nothing, so one permit is returned at most once.
// Shared ownership keeps the semaphore alive for as long as a permit refers to it.
void RatePermit::release() {
    if (semaphore_) {
        semaphore_->release();
        semaphore_.reset();
    }
}

ApiRateLimiter::ApiRateLimiter(ApiRateLimitConfig config, std::shared_ptr<runtime::Clock> clock, LogWriter log)
    : clock_(std::move(clock)), log_(std::move(log)) {
    if (!log_) {
        log_ = [](logging::Level level, std::string_view message) { logging::write(level, kTarget, message); };
    }
    auto table = std::make_shared<const ApiRateLimitConfig>(std::move(config));
    buckets_table_ = table;
    semaphores_table_ = table;
}

// The caller must hold buckets_mutex_. A new bucket starts full and at its ceiling rate, so with a
// capacity of 5 the first five callers pass without waiting.
ApiRateLimiter::TokenBucket& ApiRateLimiter::bucket_locked(const RateLimitKey& key) {
    auto it = buckets_.find(key);
    if (it != buckets_.end()) return it->second;
    const auto& entry = buckets_table_->entry_for(key.api_path);
    TokenBucket bucket{entry.capacity, entry.capacity, entry.rate, entry.rate, clock_->now(), std::nullopt};
    return buckets_.emplace(key, bucket).first->second;
}

// Refills the bucket and reserves one token. A caller that finds no whole token
// still takes it, leaving the bucket in debt, and waits until the refill has
// paid for it: so waiters queue up behind each other and the rate holds even
// when many callers arrive at once.
Duration ApiRateLimiter::take_token(const RateLimitKey& key) {
    std::lock_guard lock(buckets_mutex_);
    auto& bucket = bucket_locked(key);
    auto now = clock_->now();
    double refilled = bucket.tokens + seconds_of(now - bucket.last_refill) * bucket.rate;
    // An infinite rate times zero elapsed time is NaN; the bucket then counts as full.
    bucket.tokens = std::isnan(refilled) ? bucket.capacity : std::min(bucket.capacity, refilled);
    bucket.last_refill = now;
    double before = bucket.tokens;
    // With capacity 1 and rate 0.5, three callers at one moment find 1, 0 and -1 tokens and wait 0
    // s, 2 s and 4 s. A wait is fixed at this point; later changes of the rate do not alter it.
    bucket.tokens -= 1.0;
    if (before >= 1.0) return Duration::zero();
    return duration_of((1.0 - before) / bucket.rate);
}

// Callers already waiting keep their computed waits; the returned token only shortens those of
// later callers.
void ApiRateLimiter::give_back_token(const RateLimitKey& key) {
    std::lock_guard lock(buckets_mutex_);
    auto& bucket = bucket_locked(key);
    bucket.tokens = std::min(bucket.capacity, bucket.tokens + 1.0);
}

Duration ApiRateLimiter::cooldown_left(const RateLimitKey& key) {
    std::lock_guard lock(buckets_mutex_);
    auto it = buckets_.find(key);
    if (it == buckets_.end() || !it->second.cooldown_until) return Duration::zero();
    auto now = clock_->now();
    return now < *it->second.cooldown_until ? *it->second.cooldown_until - now : Duration::zero();
}

// All callers of a key share one semaphore, sized from the table on first use. The mutex covers
// only the lookup, so a caller queued on the semaphore does not block other keys.
std::shared_ptr<runtime::FifoSemaphore> ApiRateLimiter::semaphore_for(const RateLimitKey& key) {
    std::lock_guard lock(semaphores_mutex_);
    auto& slot = semaphores_[key];
    if (!slot) slot = std::make_shared<runtime::FifoSemaphore>(semaphores_table_->entry_for(key.api_path).concurrency);
    return slot;
}

std::optional<RatePermit> ApiRateLimiter::acquire(const RateLimitKey& key, const runtime::CancellationToken& cancel) {
    // Checked before a token is taken, so there is nothing to give back.
    if (cancel.is_cancelled()) return std::nullopt;
    auto wait = take_token(key);
    // A caller that stops sends nothing: its token goes back to the bucket.
    auto stopped = [&] {
        give_back_token(key);
        return std::nullopt;
    };
    if (wait > Duration::zero()) {
        log_(logging::Level::Info, fmt::format("令牌桶限流等待: key={}, wait={:.1f}s", debug_form(key), seconds_of(wait)));
        if (!clock_->sleep_for(wait, cancel)) return stopped();
    }
    // Comes after the token wait, so a caller sleeping for its token occupies no concurrency slot.
    auto semaphore = semaphore_for(key);
    if (!semaphore->acquire(cancel)) return stopped();
    RatePermit permit(std::move(semaphore));
    // The cooldown is checked again after each sleep: a refusal meanwhile may have
    // extended it. The permit is held throughout, so the key's other callers queue.
    for (;;) {
        auto left = cooldown_left(key);
        if (left <= Duration::zero()) return permit;
        log_(logging::Level::Warn, fmt::format("限流 cooldown 等待: key={}, wait={}s", debug_form(key),
                                                std::chrono::duration_cast<std::chrono::seconds>(left).count()));
        if (!clock_->sleep_for(left, cancel)) {
            permit.release();
            return stopped();
        }
    }
}

// Halves the rate, for example 4 to 2 to 1, and from the third failure on starts a cooldown
// counted from now. A single success in between does not restart the failure count; report_success
// clears it only after three successes without a refusal.
void ApiRateLimiter::report_rate_limited(const RateLimitKey& key) {
    double rate;
    std::optional<std::uint32_t> cooldown_failures;
    {
        std::lock_guard lock(buckets_mutex_);
        auto& bucket = bucket_locked(key);
        ++bucket.consecutive_failures;
        bucket.consecutive_successes = 0;
        double halved = bucket.rate * 0.5;
        bucket.rate = std::isnan(halved) ? kRateFloor : std::max(halved, kRateFloor);
        rate = bucket.rate;
        if (bucket.consecutive_failures >= 3) {
            bucket.cooldown_until = clock_->now() + cooldown_for(bucket.consecutive_failures);
            cooldown_failures = bucket.consecutive_failures;
        }
    }
    // Logged from copies, after the mutex is released.
    log_(logging::Level::Warn, fmt::format("令牌桶减速: rate={:.3f}/sec (间隔={:.0f}s)", rate, 1.0 / rate));
    if (cooldown_failures) {
        log_(logging::Level::Warn, fmt::format("限流 cooldown 触发: key={}, failure={}, cooldown={}s", debug_form(key),
                                                *cooldown_failures, cooldown_for(*cooldown_failures).count()));
    }
}

// Raises a slowed rate by half up to its ceiling: with a ceiling of 4, a rate of 2 goes to 3, then
// to 4. A key without a bucket is ignored, and a bucket at its ceiling logs nothing.
void ApiRateLimiter::report_success(const RateLimitKey& key) {
    std::optional<double> raised;
    {
        std::lock_guard lock(buckets_mutex_);
        auto it = buckets_.find(key);
        if (it == buckets_.end()) return;
        auto& bucket = it->second;
        ++bucket.consecutive_successes;
        if (bucket.rate < bucket.max_rate) {
            double faster = bucket.rate * 1.5;
            bucket.rate = std::isnan(faster) ? bucket.max_rate : std::min(faster, bucket.max_rate);
            raised = bucket.rate;
        }
        // Also ends a cooldown still running. Callers already asleep in acquire() finish their
        // sleep first.
        if (bucket.consecutive_successes >= 3) {
            bucket.consecutive_failures = 0;
            bucket.cooldown_until.reset();
        }
    }
    if (raised) log_(logging::Level::Info, fmt::format("令牌桶恢复: rate={:.3f}/sec", *raised));
}

// Updates the existing buckets and semaphores in place, so failure counts, cooldowns and token
// debts carry over. The two mutexes are taken one after the other, never together.
void ApiRateLimiter::replace_table(ApiRateLimitConfig config) {
    auto table = std::make_shared<const ApiRateLimitConfig>(std::move(config));
    {
        std::lock_guard lock(buckets_mutex_);
        buckets_table_ = table;
        for (auto& [key, bucket] : buckets_) {
            const auto& entry = table->entry_for(key.api_path);
            // A bucket running at its ceiling moves to the new one; a slowed one
            // keeps recovering from where it is, but never above the new ceiling.
            bool at_ceiling = bucket.rate >= bucket.max_rate;
            // at_ceiling has to be worked out before this overwrites the old ceiling. A bucket
            // slowed to 1 under a ceiling of 2 stays at 1 when the new ceiling is 4, and drops to
            // 0.5 when it is 0.5.
            bucket.max_rate = entry.rate;
            bucket.rate = at_ceiling ? entry.rate : std::min(bucket.rate, entry.rate);
            bucket.capacity = entry.capacity;
            // Only lowers the tokens; a larger capacity fills up through the normal refill.
            bucket.tokens = std::min(bucket.tokens, bucket.capacity);
        }
    }
    std::lock_guard lock(semaphores_mutex_);
    semaphores_table_ = table;
    // Resized, not replaced: permits in use go back to the same semaphore and keep counting
    // against the new limit.
    for (auto& [key, semaphore] : semaphores_) semaphore->set_permits(table->entry_for(key.api_path).concurrency);
}

// A snapshot without a refill: the tokens are as of the last change, and the cooldown end may
// already have passed. Empty for a key that has no bucket yet.
std::optional<BucketState> ApiRateLimiter::bucket_state(const RateLimitKey& key) const {
    std::lock_guard lock(buckets_mutex_);
    auto it = buckets_.find(key);
    if (it == buckets_.end()) return std::nullopt;
    const auto& b = it->second;
    return BucketState{b.tokens,           b.capacity, b.rate, b.max_rate, b.consecutive_failures,
                       b.consecutive_successes, b.cooldown_until};
}

// Counts callers queued for a concurrency slot, not those sleeping for a token or through a
// cooldown.
std::size_t ApiRateLimiter::queued_callers(const RateLimitKey& key) const {
    std::lock_guard lock(semaphores_mutex_);
    auto it = semaphores_.find(key);
    return it == semaphores_.end() ? 0 : it->second->waiting();
}

}  // namespace vextral::pacing
