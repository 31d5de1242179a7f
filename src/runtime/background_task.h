#pragma once
// Long background work (a batch task, a sync run, the scheduler's loop) runs on
// a thread of its own, never on the command pool: it sleeps for minutes.

#include <chrono>
#include <functional>
#include <string>

namespace vextral::runtime {

// Starts `body` on a detached thread. An exception escaping it is reported
// through the uncaught reporter and ends only this task.
void spawn_background(std::string name, std::function<void()> body);

// Waits until no background task runs any more, at most `limit`; answers
// whether they all ended. Exit uses it to let stopped tasks write their end.
bool wait_for_background_tasks(std::chrono::milliseconds limit);

}  // namespace vextral::runtime
