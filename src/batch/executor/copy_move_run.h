#pragma once
// Batch copy and move: the sources collected (each source, or the files of
// the given types below it), sent in chunks of the batch size into each
// target, held against what the destinations hold under the conflict policy,
// and a folder sent onto a folder of its name merged into it.

#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/executor/batch_run.h"
#include "batch/run_result.h"

namespace vextral::batch {

struct CopyRequest {
    std::vector<std::string> source_paths;
    std::vector<std::string> target_dirs;
    BatchOptions options;
    std::string conflict_action;
};

struct MoveRequest {
    std::vector<std::string> source_paths;
    std::string target_dir;
    BatchOptions options;
    std::string conflict_action;
};

// Every chunk into every target, one target after the other.
[[nodiscard]] RunResult<void> run_batch_copy(BatchRun& run, const CopyRequest& request);
[[nodiscard]] RunResult<void> run_batch_move(BatchRun& run, const MoveRequest& request);

}  // namespace vextral::batch
