#pragma once
// A shared stop flag. Copies share one state; cancel() is idempotent and wakes
// every wait that races the token.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vextral::runtime {

class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool is_cancelled() const noexcept;

    // Sleeps up to `duration`; returns false when cancelled before it ran out.
    bool wait_for(std::chrono::nanoseconds duration) const;

    // Runs `callback` once on cancel (at once if already cancelled). The callback
    // must not block; it runs on the cancelling thread. Returns an id for remove.
    std::uint64_t on_cancel(std::function<void()> callback) const;
    // After this returns the callback will not run and is not running (unless
    // called from the callback's own thread), so it may touch the caller's
    // stack. Never call it holding a lock the callback takes.
    void remove_callback(std::uint64_t id) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Removes a cancel callback when the scope that registered it ends.
class CancelCallbackGuard {
public:
    CancelCallbackGuard(const CancellationToken& token, std::function<void()> callback)
        : token_(token), id_(token.on_cancel(std::move(callback))) {}
    ~CancelCallbackGuard() { token_.remove_callback(id_); }
    CancelCallbackGuard(const CancelCallbackGuard&) = delete;
    CancelCallbackGuard& operator=(const CancelCallbackGuard&) = delete;

private:
    CancellationToken token_;
    std::uint64_t id_;
};

}  // namespace vextral::runtime
