#pragma once
// Directory job processing: the folder renames of the run first, then per
// job, strictly one after another, exclusion, de-duplication against the
// target's md5 index, renaming of present copies, the target folder, the
// transfer in batches, renaming of the new files, empty folders, then mirror
// deletion (full sync) or the delete rules. Counts and records go into the run as each job ends, so a run
// that fails part way still reports what it did.

#include <vector>

#include "baidu_sync/executor/dir_jobs.h"
#include "baidu_sync/executor/sync_run.h"

namespace vextral::baidu_sync::executor {

inline constexpr std::size_t kMaxDeletePaths = 100;

RunStep process_directories(SyncRun& run, std::vector<SyncDirJob>& jobs);

}  // namespace vextral::baidu_sync::executor
