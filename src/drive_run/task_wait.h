#pragma once
// Waiting for a drive task that a copy, move, rename, delete or transfer
// started: the first status query at once, then one every polling interval,
// at most `max_queries` answered queries. A query that fails on the network is
// retried under the retry rule; errno -6 ends the wait as an expired session;
// every pause races the run's token. A stop ends the wait as a stop whose
// drive task may still be running (`drive_task_running`).

#include <cstdint>

#include "drive_run/drive_conversation.h"
#include "file_api/task_records.h"

namespace vextral::drive_run {

inline constexpr int kMaxStatusQueries = 120;

// The task's last status once it ended, "success" or "failed", for the caller
// to judge. Fails with "查询任务状态失败: {}" or "轮询超时: taskid={} ({} 次)".
[[nodiscard]] CallResult<file_api::TaskStatusResponse> wait_for_drive_task(DriveConversation& drive, std::int64_t taskid,
                                                             int max_queries = kMaxStatusQueries);

}  // namespace vextral::drive_run
