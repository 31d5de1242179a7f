#pragma once
// Renaming of files in a job's target folder: the copies already present that
// stand in for source files get the name the rules give their source, and the
// files just saved get their rule name, numbered "_1", "_2", ... when several
// would get the same one. One paced "重命名" call per file, each awaited
// before the next; a failure is the file's own (logged and recorded), only a
// stop or an expired session ends the run.

#include <cstdint>
#include <expected>
#include <string>
#include <unordered_set>
#include <vector>

#include "baidu_sync/executor/source_walk.h"
#include "baidu_sync/executor/sync_run.h"
#include "baidu_sync/executor/target_tree.h"

namespace vextral::baidu_sync::executor {

// One rename of the file at `path` to `new_name` (a name, not a path), done
// when the drive task it starts has ended well.
[[nodiscard]] std::expected<void, CallFailure> rename_with_retry(SyncRun& run, const std::string& path, const std::string& new_name);

// Present copies, matched by md5 and lying directly in the job's folder, get
// their source's rule name. A copy that already has it (or it numbered) stays
// and is renamed for no other source. Gives the number renamed.
[[nodiscard]] RunResult<std::uint32_t> rename_existing_files(SyncRun& run, const SyncDirJob& job,
                                                                const std::vector<const SourceFile*>& kept,
                                                                const TargetTree& tree);

struct NewFileRenames {
    std::uint32_t renamed = 0;
    std::vector<std::string> final_names;  // every planned name, sent or not
};

// The job's new files (`fresh`) get their rule names. Only files in `saved`
// are sent; the others' renames are failed records.
[[nodiscard]] RunResult<NewFileRenames> rename_new_files(SyncRun& run, const SyncDirJob& job,
                                                            const std::vector<const SourceFile*>& fresh,
                                                            const std::unordered_set<const SourceFile*>& saved);

}  // namespace vextral::baidu_sync::executor
