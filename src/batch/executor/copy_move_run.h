#pragma once
// Batch copy and move: the sources collected (each source, or the files of
// the given types below it), sent in chunks of the batch size into each
// target, held against what the destinations hold under the conflict policy,
// and a folder sent onto a folder of its name merged into it. Every chunk is
// sent, paced and retried, its drive task waited for, and every item booked
// once; a submission whose answer was lost is checked against the listings
// before anything is sent again.

#include "batch/executor/batch_executor.h"

namespace vextral::batch {

// Every chunk into every target, one target after the other.
[[nodiscard]] RunResult<void> run_batch_copy(BatchRun& run, const CopyRequest& request);
[[nodiscard]] RunResult<void> run_batch_move(BatchRun& run, const MoveRequest& request);

}  // namespace vextral::batch
