#include "runtime/background_task.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/thread_signal_stack.h"
#include "runtime/uncaught.h"

namespace vextral::runtime {
namespace {

// The count of tasks still running, for the exit's wait.
struct RunningTasks {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

RunningTasks& running_tasks() {
    // Never destroyed: a detached task may still end while the process exits.
    static auto* tasks = new RunningTasks;
    return *tasks;
}

}  // namespace

void spawn_background(std::string name, std::function<void()> body) {
    auto& tasks = running_tasks();
    {
        std::lock_guard lock(tasks.mutex);
        ++tasks.count;
    }
    std::thread([&tasks, name = std::move(name), body = std::move(body)] {
        ThreadSignalStack signal_stack;
        try {
            body();
        } catch (...) {
            report_uncaught(name, std::current_exception());
        }
        std::lock_guard lock(tasks.mutex);
        if (--tasks.count == 0) tasks.ended.notify_all();
    }).detach();
}

bool wait_for_background_tasks(std::chrono::milliseconds limit) {
    auto& tasks = running_tasks();
    std::unique_lock lock(tasks.mutex);
    return tasks.ended.wait_for(lock, limit, [&] { return tasks.count == 0; });
}

}  // namespace vextral::runtime
