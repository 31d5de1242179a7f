#pragma once
// Directory job processing: the folder renames of the run first, then per
// job, strictly one after another, exclusion, de-duplication against the
// target's md5 index, renaming of present copies, the target folder, the
// transfer in batches, renaming of the new files, empty folders and the
// delete rules. A full-sync run deletes what its sources do not account for
// only after every job's transfer has ended well. Counts and records go into
// the run as the drive confirms each step, so a run that fails part way
// still reports what it did.

#include <vector>

#include "baidu_sync/executor/source_walk.h"
#include "baidu_sync/executor/sync_run.h"

namespace vextral::baidu_sync::executor {

inline constexpr std::size_t kMaxDeletePaths = 100;

[[nodiscard]] RunResult<void> process_directories(SyncRun& run, std::vector<SyncDirJob>& jobs);

}  // namespace vextral::baidu_sync::executor
