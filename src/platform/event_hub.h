#pragma once
// Fan-out of (name, JSON payload) events to every connected page. Each page has
// a bounded queue, so a slow page never blocks the task that emits; with no page
// listening an event is simply dropped.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vextral::platform {

struct Event {
    std::string name;
    std::string payload_json;
};

class EventSubscription;

class EventHub {
public:
    static constexpr std::size_t kQueueLimit = 4096;

    // Names hold letters, digits and "-/:_" only; others are refused (false).
    bool emit(const std::string& name, const nlohmann::json& payload);
    bool emit_ordered(const std::string& name, const nlohmann::ordered_json& payload);
    // Sent now and replayed to every page that subscribes later, for events
    // raised before any page can listen (the crash report found at start).
    bool emit_retained(const std::string& name, const nlohmann::json& payload);
    // Pages that subscribe from now on no longer get the retained events of `name`.
    void clear_retained(const std::string& name);
    std::shared_ptr<EventSubscription> subscribe();
    std::size_t subscriber_count() const;

    static bool is_valid_name(const std::string& name);

private:
    bool publish(Event event);

    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<EventSubscription>> subscribers_;
    std::vector<Event> retained_;
};

class EventSubscription {
public:
    // Waits up to `timeout` for the next event.
    std::optional<Event> next(std::chrono::milliseconds timeout);
    // The next event if one is queued; never waits.
    std::optional<Event> try_next();
    // `notify` runs (on the emitting or closing thread, without a lock held)
    // after each event queued and on close; it must not block.
    void set_notifier(std::function<void()> notify);
    void close();
    bool closed() const;

private:
    friend class EventHub;
    void push(Event event);
    void notify();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Event> queue_;
    std::function<void()> notifier_;
    bool closed_ = false;
};

// The calling window handed to commands and tasks: a label plus the hub.
struct Window {
    std::string label = "main";
    std::shared_ptr<EventHub> events;

    void emit(const std::string& name, const nlohmann::json& payload) const {
        if (events) events->emit(name, payload);
    }
};

}  // namespace vextral::platform
