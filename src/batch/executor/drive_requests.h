#pragma once
// The drive submissions of batch copy, move and rename: one chunk sent,
// paced and retried, its drive task waited for, and every item booked once.
// A submission whose answer was lost is checked against the listings before
// anything is sent again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/executor/batch_run.h"
#include "batch/run_result.h"
#include "file_api/file_manager_records.h"

namespace vextral::batch {

// `names_checked_absent`: the destinations were listed just before and held
// none of the names, so a name found there after a lost answer is ours.
[[nodiscard]] StepResult<void> copy_batch(BatchRun& run, std::vector<file_api::MoveFileItem> items,
                                          const std::optional<std::string>& ondup, std::uint32_t current_batch,
                                          std::uint32_t total_batches, bool names_checked_absent = false);
[[nodiscard]] StepResult<void> move_batch(BatchRun& run, std::vector<file_api::MoveFileItem> items,
                                          const std::optional<std::string>& ondup, std::uint32_t current_batch,
                                          std::uint32_t total_batches);
// A chunk of renames. A refusal or a failed drive task ends the run with
// "任务已终止"; collisions with taken names are booked item by item.
[[nodiscard]] StepResult<void> rename_chunk(BatchRun& run, std::vector<file_api::RenameFileItem> items,
                                            std::uint32_t chunk, std::uint32_t total_batches);

}  // namespace vextral::batch
