#pragma once
// Steps that batch copy, move and rename runs share, worded by the run's name
// ("批量复制", "批量移动", "批量重命名").

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/executor/batch_run.h"
#include "batch/run_outcome.h"

namespace vextral::batch {

// A stop seen by the run: its lines, and the error that ends it; one that came
// while a drive task ran says that the task may still be running.
std::unexpected<RunFailure> stopped_run(BatchRun& run, std::string_view run_name,
                                         const CallFailure& stop = CallFailure::stop());

// An expired session: the event once, and the text that ends the run.
std::unexpected<RunFailure> expired_run(BatchRun& run);

// A collection that failed: a stop ends the run as a stop, an expiry as an
// expiry, any other failure as "收集源文件失败: {}".
std::unexpected<RunFailure> collection_failed(BatchRun& run, std::string_view run_name, const CallFailure& failure);
std::unexpected<RunFailure> collection_failed(BatchRun& run, const std::string& error);

// A request call that ended the task: its lines and one progress report.
std::unexpected<RunFailure> end_after_failed_chunk(BatchRun& run, std::string_view run_name, CallFailure failure,
                                                    std::uint32_t chunk, std::uint32_t total_batches);

// The line that ends the collection. With nothing collected the run ends
// here: as a success when nothing failed ("没有需要处理的文件"), else as a
// failed collection that says how many sources failed. True when there is work.
[[nodiscard]] RunResult<bool> report_collected(BatchRun& run, std::string_view run_name, std::size_t collected);

// The closing lines and the last progress report of a run that went through
// its chunks. A run with failed items ends as a failure whose text counts them,
// so the closing line, the history row and the counters agree.
[[nodiscard]] RunResult<void> close_run(BatchRun& run, std::string_view run_name, std::uint32_t total_batches);

// Sets total, total_files and total_dirs for `items` going into `targets`
// folders each. The run's failed listings count as failed items of each
// target; success and skipped start at 0.
void count_items(BatchRun& run, const std::vector<file_api::FileItem>& items, std::uint32_t targets);

// The counted totals with nothing done yet, sent before the first request so
// that the run shows "0 / total" while its first chunk is on its way.
void report_totals(BatchRun& run, std::uint32_t total_batches);


// Consecutive slices of `batch_size` items, the last one possibly shorter.
class Chunks {
public:
    Chunks(const std::vector<file_api::FileItem>& items, std::size_t batch_size);
    std::uint32_t count() const { return count_; }
    // Chunk number `k`, from 1 to count().
    std::span<const file_api::FileItem> at(std::uint32_t k) const;

private:
    const std::vector<file_api::FileItem>& items_;
    std::size_t batch_size_;
    std::uint32_t count_;
};

}  // namespace vextral::batch
