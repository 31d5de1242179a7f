#pragma once
// The live log of a run: every line the user sees is sent at once as the
// event "baidu-sync-log-{task id}" ({task_id, timestamp, level, message} in
// that order), stored as a "sync" line of the task log table, and written to
// the system log as "[同步:{task id}] {message}". It never fails: a line that
// cannot be stored still goes out as the event and to the system log.

#include <memory>
#include <string>
#include <string_view>

#include "platform/event_hub.h"
#include "runtime/clock.h"

namespace vextral::run_frame {
class TaskHistoryDb;
}

namespace vextral::baidu_sync::executor {

inline constexpr std::string_view kLogTarget = "vextral::baidu_sync::executor";

class RunLog {
public:
    RunLog(platform::Window window, std::shared_ptr<run_frame::TaskHistoryDb> history, std::shared_ptr<runtime::Clock> clock,
           std::string task_id);

    // emit_sync_log. Level words: "info", "success", "warning", "error"; any
    // other word is stored as it stands and logged at debug level.
    void emit(std::string_view level, const std::string& message) const;

    void info(const std::string& message) const { emit("info", message); }
    void success(const std::string& message) const { emit("success", message); }
    void warning(const std::string& message) const { emit("warning", message); }
    void error(const std::string& message) const { emit("error", message); }

    const platform::Window& window() const { return window_; }
    const std::string& task_id() const { return task_id_; }

private:
    platform::Window window_;
    std::shared_ptr<run_frame::TaskHistoryDb> history_;
    std::shared_ptr<runtime::Clock> clock_;
    std::string task_id_;
    std::string event_name_;
};

}  // namespace vextral::baidu_sync::executor
