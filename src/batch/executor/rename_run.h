#pragma once
// Batch rename: the sources (and with the recursive option everything below
// them of the target type) renamed by the rules, deepest first, in chunks of
// the batch size. Only entries that lie where their listing put them are
// renamed, and never to a name that is no name.

#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/executor/batch_run.h"
#include "batch/rename.h"
#include "batch/run_result.h"

namespace vextral::batch {

struct RenameRequest {
    std::vector<std::string> source_paths;
    std::vector<RenameRule> rules;
    BatchOptions options;
};

[[nodiscard]] RunResult<void> run_batch_rename(BatchRun& run, const RenameRequest& request);

}  // namespace vextral::batch
