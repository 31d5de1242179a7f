#pragma once
// Waiting for a drive task that a delete or copy request started.

#include <cstdint>

#include "batch/run/drive_run.h"

namespace vextral::batch {

// Status queries of one task before the wait gives up.
inline constexpr int kMaxStatusQueries = 120;

// Queries the task's status, unpaced: the first query at once, then one every
// polling interval, at most kMaxStatusQueries answered queries. Each pause
// races the token. A query that fails on the network is repeated up to 3 times.
// Fails with "查询任务状态失败: {}", "任务执行失败: {the answer}" or
// "轮询超时: taskid={} (120 次)".
StepResult<void> wait_for_drive_task(DriveRun& run, std::int64_t taskid);

}  // namespace vextral::batch
