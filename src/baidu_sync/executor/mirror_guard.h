#pragma once
// What a run knows before its walk that withholds mirror deletion, and what
// it leaves for the next run to know:
//   - another task on the account whose target is, holds or lies inside this
//     task's target, where either mirrors: each run would take the other's
//     files for strays, so neither deletes until the user changes one;
//   - a source or target that differs from the one the task's last run read
//     whole: copies of the old source would all look like strays, so the
//     first run after the change deletes nothing. A task's very first run
//     has nothing to compare with and deletes as mirror mode says.
// The source is remembered as a digest of the account, the source and the
// target, never as the texts themselves (they may carry an extraction code).

#include <string>
#include <vector>

#include "baidu_sync/executor/dir_jobs.h"
#include "baidu_sync/executor/sync_run.h"
#include "baidu_sync/sync_db.h"

namespace vextral::baidu_sync::executor {

inline constexpr std::string_view kSourceChanged = "来源已更改，本次未执行镜像删除";

// The digest of the task's account, source kind, source and target.
std::string source_key(const BaiduSyncTask& task);

// Sets `run.mirror_withheld` for a mirror task that must not delete this run.
void guard_mirror(SyncRun& run, BaiduSyncDb& db);

// After a walk: when it read every source folder whole, its source is the one
// the next run compares with.
void remember_source(const SyncRun& run, BaiduSyncDb& db, const std::vector<SyncDirJob>& jobs);

}  // namespace vextral::baidu_sync::executor
