#pragma once
// The live log of a sync run: every line the user sees is sent at once as the
// event "baidu-sync-log-{task id}" ({task_id, timestamp, level, message} in
// that order), stored as a "sync" line of the task log table, and written to
// the system log as "[同步:{task id}] {message}". It never fails: a line that
// cannot be stored still goes out as the event and to the system log.

#include <memory>
#include <string>
#include <string_view>

#include "platform/event_hub.h"
#include "run_frame/task_events.h"
#include "runtime/clock.h"

namespace vextral::baidu_sync::executor {

inline constexpr std::string_view kLogTarget = "vextral::baidu_sync::executor";

[[nodiscard]] run_frame::TaskReporter sync_run_log(platform::Window window, std::shared_ptr<run_frame::TaskHistoryDb> history,
                                                   std::shared_ptr<runtime::Clock> clock, std::string task_id);

}  // namespace vextral::baidu_sync::executor
