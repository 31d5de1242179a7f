#pragma once
// How copy, move and rename runs find what they act on: the paced folder
// listing, the lookup of one source in its parent folder, and the scans below
// a source folder. A folder that cannot be listed is logged and counted as a
// failed listing of the run; only a stop or an expired session ends it.

#include <optional>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/executor/batch_run.h"
#include "batch/run_result.h"
#include "drive_run/listing.h"
#include "file_api/file_records.h"

namespace vextral::batch {

// Every entry of a folder, each page paced and retried; a refusal reads
// "errno=N (text)", a listing that cannot be finished says why.
[[nodiscard]] StepResult<std::vector<file_api::FileItem>> list_folder(BatchRun& run, const std::string& dir,
                                                                     drive_run::PageEnd end = drive_run::PageEnd::ShortPage);

// The entry at `path`, looked up in its parent folder; nullopt (with a line
// saying why) when it is not there or the folder cannot be listed.
[[nodiscard]] StepResult<std::optional<file_api::FileItem>> get_file_info(BatchRun& run, const std::string& path);

// The sources of a copy or move: each source itself, or with file types
// given, every matching file below it.
[[nodiscard]] StepResult<std::vector<file_api::FileItem>> collect_files(BatchRun& run,
                                                                        const std::vector<std::string>& sources,
                                                                        const BatchOptions& options);

// `item` and everything below it that the options' target type keeps, each
// folder before its contents.
[[nodiscard]] StepResult<void> scan_rename_targets(BatchRun& run, const file_api::FileItem& item,
                                                   const BatchOptions& options, std::vector<file_api::FileItem>& found);

}  // namespace vextral::batch
