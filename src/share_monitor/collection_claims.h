#pragma once
// Which accounts have a snapshot collection running, so that a second one for
// the same account (the page's timer and its button) is refused instead of
// listing every share twice at once.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace vextral::share_monitor {

class CollectionClaims {
public:
    // Held while the account's collection runs; released when destroyed.
    class Claim {
    public:
        Claim(CollectionClaims& owner, std::int64_t account_uk) : owner_(&owner), account_uk_(account_uk) {}
        Claim(Claim&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), account_uk_(other.account_uk_) {}
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        Claim& operator=(Claim&&) = delete;
        ~Claim() {
            if (owner_) owner_->release(account_uk_);
        }

    private:
        CollectionClaims* owner_;
        std::int64_t account_uk_;
    };

    // None while the account's collection is already running.
    std::optional<Claim> try_claim(std::int64_t account_uk) {
        std::lock_guard lock(mutex_);
        if (!running_.insert(account_uk).second) return std::nullopt;
        return std::optional<Claim>(std::in_place, *this, account_uk);
    }

private:
    void release(std::int64_t account_uk) {
        std::lock_guard lock(mutex_);
        running_.erase(account_uk);
    }

    std::mutex mutex_;
    std::set<std::int64_t> running_;
};

}  // namespace vextral::share_monitor
