#pragma once
// The source walk: every selected source folder, through all its sub-folders,
// page by page, into one directory job per listed folder. A listing that
// fails ends the run before anything is written; a listing that cannot be
// trusted whole (a repeated page, the paging guard, a refused name) marks its
// job incomplete, so mirror deletion leaves that folder alone.

#include <vector>

#include "baidu_sync/executor/dir_jobs.h"
#include "baidu_sync/executor/sync_run.h"

namespace vextral::baidu_sync::executor {

std::expected<std::vector<SyncDirJob>, std::string> walk_sources(SyncRun& run, const std::vector<std::string>& source_dirs);

}  // namespace vextral::baidu_sync::executor
