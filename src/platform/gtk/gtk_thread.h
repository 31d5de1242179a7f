#pragma once
// GTK and WebKit may only be touched from the thread that runs the GTK main
// loop. Commands run on worker threads, so every window operation is handed to
// that loop and the caller waits for its result.

#include <glib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vextral::platform::gtk {

// The thread that called gtk_init; recorded by the window host when it is built.
inline std::thread::id& gtk_thread_id() {
    static std::thread::id id;
    return id;
}
inline bool on_gtk_thread() { return std::this_thread::get_id() == gtk_thread_id(); }

// Runs `start` on the GTK thread and waits until it (or a WebKit callback it set
// up) calls the completion it was given. On the GTK thread itself the loop keeps
// turning while it waits, so a tray handler can use it too.
template <typename T>
T await_on_gtk(std::function<void(std::function<void(T)>)> start) {
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<T> value;
    };
    auto state = std::make_shared<State>();
    auto done = [state](T value) {
        std::lock_guard lock(state->mutex);
        if (!state->value) state->value.emplace(std::move(value));
        state->cv.notify_all();
    };
    if (on_gtk_thread()) {
        start(done);
        while (true) {
            {
                std::lock_guard lock(state->mutex);
                if (state->value) return std::move(*state->value);
            }
            g_main_context_iteration(nullptr, TRUE);
        }
    }
    using Job = std::pair<std::function<void(std::function<void(T)>)>, std::function<void(T)>>;
    // An idle source, never g_main_context_invoke: before the loop runs, invoke would
    // acquire the context and run GTK code on this worker thread.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            job->first(job->second);
            return G_SOURCE_REMOVE;
        },
        new Job(std::move(start), done), [](gpointer data) { delete static_cast<Job*>(data); });
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [&] { return state->value.has_value(); });
    return std::move(*state->value);
}

// Runs `body` on the GTK thread and returns its result.
template <typename F>
auto on_gtk(F body) -> decltype(body()) {
    using T = decltype(body());
    return await_on_gtk<T>([body = std::move(body)](std::function<void(T)> done) mutable { done(body()); });
}

}  // namespace vextral::platform::gtk
