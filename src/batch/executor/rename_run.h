#pragma once
// Batch rename: the sources (and with the recursive option everything below
// them of the target type) renamed by the rules, deepest first, in chunks of
// the batch size. Only entries that lie where their listing put them are
// renamed, and never to a name that is no name. A refusal or a failed drive
// task ends the run; collisions with taken names are booked item by item.

#include "batch/executor/batch_executor.h"

namespace vextral::batch {

[[nodiscard]] RunResult<void> run_batch_rename(BatchRun& run, const RenameRequest& request);

}  // namespace vextral::batch
