#pragma once
// The source walk: every selected source folder, through all its sub-folders,
// page by page, into one directory job per listed folder. A listing that
// fails ends the run before anything is written; a listing that cannot be
// trusted whole (a repeated page, the paging guard, a refused name) marks its
// job incomplete, so the run's mirror deletion deletes nothing at all.

#include <vector>

#include "baidu_sync/executor/dir_jobs.h"
#include "baidu_sync/executor/sync_run.h"

namespace vextral::baidu_sync::executor {

// One listed item, whatever the source kind.
struct SourceItem {
    std::string fs_id;
    std::string name;
    bool isdir = false;
    std::string path;
    std::string md5;
    std::int64_t size = 0;
    std::int64_t ctime = 0;
};

[[nodiscard]] RunResult<std::vector<SyncDirJob>> walk_sources(SyncRun& run, const std::vector<std::string>& source_dirs);

// What the job's source folder holds now, read again to its end: the next
// page is asked for until one comes back empty, whatever the pages before
// said of more, so a page cut short or a count the drive got wrong ends no
// reading early. A repeated page or the paging guard fails it as a cut listing.
[[nodiscard]] CallResult<std::vector<SourceItem>> read_source_folder_again(SyncRun& run, const SyncDirJob& job);

}  // namespace vextral::baidu_sync::executor
