#pragma once
// Transfer in batches: the new files of one job saved into its target folder,
// `transfer_batch_size` at a time, one request per batch. Every file gets a
// record, transferred, failed, or unconfirmed when the drive's answer was lost
// and the target folder does not tell. Some refusals (no space left, the transfer
// limit) stop every later transfer of the run.

#include <cstdint>
#include <string>
#include <optional>
#include <vector>

#include "baidu_sync/executor/dir_jobs.h"
#include "baidu_sync/executor/sync_run.h"

namespace vextral::baidu_sync::executor {

struct TransferOutcome {
    std::uint32_t transferred = 0;
    std::uint32_t failed = 0;
    std::uint32_t unconfirmed = 0;  // sent, but the drive's answer was lost (or a stop came during its task)
    bool stop = false;   // the drive refused for a reason no later batch escapes
    std::optional<run_frame::RunFailure> end;  // set when the run must end (stop, expired session)
    std::vector<const SourceFile*> saved;  // the files the drive took
};

TransferOutcome transfer_files_in_batches(SyncRun& run, const SyncDirJob& job, const std::vector<const SourceFile*>& files);

// Whether a refused transfer stops every later transfer of the run.
bool stops_transfers(std::int32_t errno_code, std::string_view show_msg);

}  // namespace vextral::baidu_sync::executor
