#pragma once
// Waiting for a drive task that a delete or copy request started.

#include <cstdint>
#include <functional>
#include <string>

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

// The end of a chunk the drive accepted: its task waited for (none when
// `taskid` is 0). A task that did not succeed books the chunk's `items` as
// errors under the line `failure_line(why)`. Answers whether the task
// succeeded; fails only when the run ends here (a stop, an expired session).
StepResult<bool> finish_accepted_chunk(DriveRun& run, std::int64_t taskid, std::uint32_t items,
                                       const std::function<std::string(const std::string& why)>& failure_line);

}  // namespace vextral::batch
