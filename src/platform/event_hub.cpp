/*
 * Turns a payload into JSON text once and queues a copy for each live subscriber. The hub holds
 * subscribers weakly, so a page leaves the fan-out by dropping its shared pointer. Targets are
 * gathered under the hub's mutex and pushed after it is released, so a notifier may call back into
 * the hub. Each subscription guards its queue with its own mutex and is drained by next or
 * try_next.
 */
#include "platform/event_hub.h"

#include <algorithm>
#include <cctype>

namespace vextral::platform {

bool EventHub::is_valid_name(const std::string& name) {
    if (name.empty()) return false;
    // The parameter is unsigned because isalnum is undefined for the negative values a plain char
    // can hold, such as the bytes of UTF-8 text.
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

bool EventHub::emit(const std::string& name, const nlohmann::json& payload) {
    if (!is_valid_name(name)) return false;
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw out
    // of emit.
    return publish({name, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
}

bool EventHub::emit_ordered(const std::string& name, const nlohmann::ordered_json& payload) {
    if (!is_valid_name(name)) return false;
    // ordered_json keeps its keys in insertion order; json would sort them.
    return publish({name, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
}

bool EventHub::emit_retained(const std::string& name, const nlohmann::json& payload) {
    if (!is_valid_name(name)) return false;
    Event event{name, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
    std::vector<std::shared_ptr<EventSubscription>> targets;
    {
        // Kept and fanned out under one lock: a page that subscribes at the same
        // moment gets the event exactly once, either here or from the replay.
        std::lock_guard lock(mutex_);
        retained_.push_back(event);
        for (auto& weak : subscribers_) {
            if (auto sub = weak.lock()) targets.push_back(std::move(sub));
        }
    }
    for (auto& sub : targets) sub->push(event);
    return true;
}

void EventHub::clear_retained(const std::string& name) {
    std::lock_guard lock(mutex_);
    std::erase_if(retained_, [&](const Event& event) { return event.name == name; });
}

bool EventHub::publish(Event event) {
    std::vector<std::shared_ptr<EventSubscription>> targets;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(subscribers_, [](const auto& weak) { return weak.expired(); });
        for (auto& weak : subscribers_) {
            if (auto sub = weak.lock()) targets.push_back(std::move(sub));
        }
    }
    for (auto& sub : targets) sub->push(event);
    // True means that the name was accepted, even when nobody is listening.
    return true;
}

std::shared_ptr<EventSubscription> EventHub::subscribe() {
    auto sub = std::make_shared<EventSubscription>();
    std::lock_guard lock(mutex_);
    // Replayed before the subscription joins the list and under the same lock, so retained events
    // come ahead of live ones. No notifier is set yet, so the hub's lock is not held over a
    // callback.
    for (const auto& event : retained_) sub->push(event);
    subscribers_.push_back(sub);
    return sub;
}

std::size_t EventHub::subscriber_count() const {
    std::lock_guard lock(mutex_);
    return std::count_if(subscribers_.begin(), subscribers_.end(),
                         [](const auto& weak) { return !weak.expired(); });
}

void EventSubscription::push(Event event) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        // With 4096 events waiting, the next one pushes out the first, and the reader gets no sign
        // of the gap.
        if (queue_.size() >= EventHub::kQueueLimit) queue_.pop_front();  // drop the oldest
        queue_.push_back(std::move(event));
    }
    cv_.notify_one();
    notify();
}

void EventSubscription::notify() {
    std::function<void()> notifier;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that the callback runs unlocked and can call try_next, which takes this
        // same mutex.
        notifier = notifier_;
    }
    if (notifier) notifier();
}

void EventSubscription::set_notifier(std::function<void()> notify) {
    std::lock_guard lock(mutex_);
    notifier_ = std::move(notify);
}

std::optional<Event> EventSubscription::try_next() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    auto event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

std::optional<Event> EventSubscription::next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [&] { return closed_ || !queue_.empty(); })) return std::nullopt;
    // Reached when close woke the wait with nothing queued. Events queued before the close are
    // still handed out first.
    if (queue_.empty()) return std::nullopt;
    auto event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

void EventSubscription::close() {
    {
        std::lock_guard lock(mutex_);
        // A second close stops here, so the notifier hears of closing once.
        if (closed_) return;
        closed_ = true;
    }
    cv_.notify_all();
    notify();
}

bool EventSubscription::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace vextral::platform
