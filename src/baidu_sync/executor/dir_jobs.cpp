#include "baidu_sync/executor/dir_jobs.h"

#include <algorithm>

#include "baidu_sync/executor/sync_paths.h"

namespace vextral::baidu_sync::executor {

std::string SyncDirJob::source_path(const SourceFile& file) const { return child_path(source_dir, file.name); }
std::string SyncDirJob::target_path(const SourceFile& file) const { return child_path(target_dir, file.name); }

void sort_jobs_deepest_first(std::vector<SyncDirJob>& jobs) {
    std::stable_sort(jobs.begin(), jobs.end(), [](const SyncDirJob& a, const SyncDirJob& b) { return a.depth > b.depth; });
}

}  // namespace vextral::baidu_sync::executor
