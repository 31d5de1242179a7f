#pragma once
// Mirror deletion: once every transfer of a run has ended well, each job's
// target folder loses what the source does not account for. A copy is
// deleted only when two readings of the source agree it is gone: the walk's
// (by path, renamed name and run-wide content) and a second reading of the
// folder, made just before, to its very end (by content, else by name). A
// run deletes nothing at all when its sources were not read whole, when its
// target shares folders with another task's, or on the first run after its
// source or target changed; an empty source folder never empties its target.
// Every deletion is booked unconfirmed in the store before it goes out, then
// deleted when the drive's task says it is done, and logged as a warning with
// its full path and kind; one whose end the run cannot learn (a lost answer,
// a stop during its task, the process ending) stays unconfirmed for the next
// run to settle.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "baidu_sync/executor/dir_jobs.h"
#include "baidu_sync/executor/sync_run.h"
#include "baidu_sync/executor/target_tree.h"

namespace vextral::baidu_sync::executor {

// Every path the run fills or must leave alone, as the drive compares paths
// (drive_run/same_name.h): a target folder holds nothing else after a mirror run.
class KeepSet {
public:
    void keep(std::string_view path);
    // `path` and every folder above it.
    void keep_with_ancestors(std::string_view path);
    bool kept(std::string_view path) const;

private:
    std::unordered_set<std::string> paths_;
};

// The keep set of a mirror run: every job's folder and file with the folders
// above them, empty folders, excluded and age-filtered names, and the names
// the rename rules give the files (numbered names join as they are planned).
KeepSet build_keep_set(const std::vector<SyncDirJob>& jobs, const TargetTree& tree, const RuleEngine& rules);

// After the jobs: `transfers` is how they ended. Deletes nothing, with one
// warning line saying why, unless every transfer ended well and nothing
// withholds deletion; a failed `transfers` is given back as it stands.
[[nodiscard]] RunResult<void> mirror_delete_all(SyncRun& run, const std::vector<SyncDirJob>& jobs, TargetTree& tree, const KeepSet& keep,
                          RunResult<void> transfers);

// Shared with the delete rules: deletion never leaves the job's folder or
// reaches the task's target itself, and each deletion's file record.
bool deletable(const SyncRun& run, const std::string& dir, const TargetEntry& entry);
// `status` "deleted" (the default without a failure), "failed" (with one) or "unconfirmed".
SyncFileRecord delete_record(const SyncRun& run, const std::string& dir, const TargetEntry& entry,
                             std::optional<std::string> failure = std::nullopt,
                             std::optional<std::string> status = std::nullopt);

}  // namespace vextral::baidu_sync::executor
