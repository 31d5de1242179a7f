/*
 * Bundles one sync task's window, history store, clock and id into a reporter, moving each
 * argument in, and fixes the log target, the program log name and the Sync stream.
 */
#include "baidu_sync/executor/run_log.h"

namespace vextral::baidu_sync::executor {

run_frame::TaskReporter sync_run_log(platform::Window window, std::shared_ptr<run_frame::TaskHistoryDb> history,
                                     std::shared_ptr<runtime::Clock> clock, std::string task_id) {
    return {
        .window = std::move(window),
        .task_id = std::move(task_id),
        .history = std::move(history),
        .clock = std::move(clock),
        .log_target = kLogTarget,
        .program_log_name = "同步",
        .stream = run_frame::LogStream::Sync,
    };
}

}  // namespace vextral::baidu_sync::executor
