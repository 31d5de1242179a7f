/*
 * Opens, closes and breaks off batch runs, turning their state into reporter lines, counters and a
 * RunFailure. A run calls report_collected once its sources are gathered, then count_items and
 * report_totals, and walks its items through Chunks until close_run. An early end goes through the
 * functions that return std::unexpected, which test for a stop and an expired session before
 * wording any other failure.
 */
#include "batch/executor/run_steps.h"

#include <algorithm>

#include <fmt/format.h>

#include "batch/executor/drive_paths.h"
#include "batch/run_outcome.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {
constexpr std::string_view kTarget = "vextral::batch::executor";
}

std::unexpected<RunFailure> stopped_run(BatchRun& run, std::string_view run_name, const CallFailure& stop) {
    logging::warn(kTarget, "{}任务 {} 已取消", run_name, run.task_id());
    return run.end(RunFailure::stop(stop.drive_task_running));
}

std::unexpected<RunFailure> expired_run(BatchRun& run) { return run.end(RunFailure::expiry()); }

std::unexpected<RunFailure> collection_failed(BatchRun& run, std::string_view run_name, const CallFailure& failure) {
    if (failure.cancelled()) return stopped_run(run, run_name, failure);
    if (failure.session_expired()) return expired_run(run);
    return collection_failed(run, failure.message);
}

std::unexpected<RunFailure> collection_failed(BatchRun& run, const std::string& error) {
    auto message = fmt::format("收集源文件失败: {}", error);
    run.reporter.error(message);
    run.reporter.error("任务已终止");
    return std::unexpected(RunFailure::because(std::move(message)));
}

std::unexpected<RunFailure> end_after_failed_chunk(BatchRun& run, std::string_view run_name, CallFailure failure,
                                                    std::uint32_t chunk, std::uint32_t total_batches) {
    // A stop leaves before the progress report, an expired session after it; both skip the two
    // error lines below.
    if (failure.cancelled()) return stopped_run(run, run_name, failure);
    run.emit_progress(chunk, total_batches);
    if (failure.session_expired()) return expired_run(run);
    auto end = RunFailure::of(failure);
    run.reporter.error(fmt::format("批次处理失败: {}", end.text()));
    run.reporter.error("任务已终止");
    return std::unexpected(std::move(end));
}

RunResult<bool> report_collected(BatchRun& run, std::string_view run_name, std::size_t collected) {
    run.reporter.info(fmt::format("收集完成，共 {} 个文件/目录", collected));
    if (collected > 0) {
        if (run.failed_listings > 0) {
            run.reporter.warning(fmt::format("{} 个源文件或目录未能获取，计为失败", run.failed_listings));
        }
        // Some sources may have failed, but there is work, so the run goes on; count_items then
        // books those failures as errors.
        return true;
    }
    if (run.failed_listings > 0) {
        return collection_failed(run, fmt::format("{} 个源文件或目录均未能获取", run.failed_listings));
    }
    run.reporter.warning("没有需要处理的文件");
    run.reporter.success(fmt::format("{}完成（无文件）", run_name));
    return false;
}


RunResult<void> close_run(BatchRun& run, std::string_view run_name, std::uint32_t total_batches) {
    auto closed = close_counted_run(run.reporter, run.counters, run_name, fmt::format("{}完成", run_name));
    run.emit_progress(total_batches, total_batches);
    if (closed) {
        logging::info(kTarget, "{}任务 {}: 完成", run_name, run.reporter.task_id);
    } else {
        logging::warn(kTarget, "{}任务 {}: 结束，{}", run_name, run.task_id(), closed.error().text());
    }
    return closed;
}

void count_items(BatchRun& run, const std::vector<file_api::FileItem>& items, std::uint32_t targets) {
    auto n = static_cast<std::uint32_t>(items.size());
    auto dirs = static_cast<std::uint32_t>(
        std::count_if(items.begin(), items.end(), [](const file_api::FileItem& item) { return item.isdir == 1; }));
    // A failed listing counts once per target. With 5 items, 2 of them folders, 1 failed listing
    // and 3 targets, total is 18, files 9, folders 6 and errors 3. The assignment replaces the
    // counters, so it belongs after the collection and before items are booked.
    auto failed = run.failed_listings * targets;
    run.counters = {n * targets + failed, (n - dirs) * targets, dirs * targets, 0, failed, 0};
}

void report_totals(BatchRun& run, std::uint32_t total_batches) { run.emit_progress(1, total_batches); }

Chunks::Chunks(const std::vector<file_api::FileItem>& items, std::size_t batch_size)
    : items_(items), batch_size_(batch_size), count_(static_cast<std::uint32_t>(chunk_count(items.size(), batch_size))) {}

// `k` must not be 0, which would wrap the unsigned subtraction. With 250 items and a batch size of
// 100, chunk 3 begins at 200 and holds min(100, 50) = 50. The span points into the caller's
// vector, which must outlive it unchanged.
std::span<const file_api::FileItem> Chunks::at(std::uint32_t k) const {
    auto begin = (k - 1) * batch_size_;
    return {items_.data() + begin, std::min(batch_size_, items_.size() - begin)};
}

}  // namespace vextral::batch
