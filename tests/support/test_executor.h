#pragma once
// A stand-in for the sync executor, for the scheduler's tests: builds can be
// made to fail, runs answer a scripted result, may block until released or
// cancelled, write their execution-log row as the real executor does, and
// count how many runs of each task are going at once.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "baidu_sync/sync_executor.h"

namespace vextral::testing {

class TestExecutors {
public:
    TestExecutors();

    // The factory to give the scheduler; every executor it builds reports here.
    baidu_sync::SyncExecutorFactory factory() const;

    void fail_builds(std::optional<std::string> text);
    void answer(baidu_sync::SyncRunAnswer result);
    // While on, runs wait for release() or their token's cancel.
    void block(bool on);
    // While on, a blocked run that is cancelled still waits for release(), as
    // a run does that needs a moment to stop.
    void linger(bool on);
    void release();

    int started(const std::string& task_id) const;
    int running(const std::string& task_id) const;
    int most_at_once(const std::string& task_id) const;
    // Waits (at most a few seconds of real time) until `count` runs of the
    // task have started; false when they did not.
    bool wait_started(const std::string& task_id, int count) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vextral::testing
