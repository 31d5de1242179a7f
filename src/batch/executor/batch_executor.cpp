/*
 * Carries out the steps that batch copy, move and rename have in common: it starts a run, finds
 * the entries to act on, waits for drive tasks and words how a run ends. Each execute call builds
 * a fresh BatchRun from the executor's parts and hands it to the matching run function. Collection
 * walks folders depth first and adds to the run's failed_listings, which report_collected and
 * count_items read, so both belong after it. Failures for which ends_run() holds pass straight up;
 * in the lookups and scans the others become a log line and the walk goes on.
 */
#include "batch/executor/batch_executor.h"

#include <algorithm>

#include <fmt/format.h>

#include "batch/drive_paths.h"
#include "batch/executor/copy_move_run.h"
#include "batch/executor/rename_run.h"
#include "batch/run_outcome.h"
#include "drive_run/drive_path.h"
#include "drive_run/listing.h"
#include "drive_run/task_wait.h"
#include "platform/logging.h"
#include "run_frame/task_events.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::batch::executor";
constexpr std::int32_t kPageSize = 100;

using file_api::FileItem;

}  // namespace

BatchExecutor::BatchExecutor(Parts parts) : parts_(std::move(parts)) {}

BatchRun BatchExecutor::start_run(const platform::Window& window, const std::string& task_id,
                                  const file_api::Account& account, const runtime::CancellationToken& token) const {
    // The braces fill only the AccountRun base; failed_listings keeps its default of 0, so each
    // run counts its own.
    return BatchRun{start_account_run(parts_, window, task_id, account, token, {}, run_frame::kExecutorLogTarget)};
}

RunResult<void> BatchExecutor::execute_batch_copy(const platform::Window& window, const std::string& task_id,
                                                  const file_api::Account& account, const CopyRequest& request,
                                                  const runtime::CancellationToken& token) const {
    auto run = start_run(window, task_id, account, token);
    return run_batch_copy(run, request);
}

RunResult<void> BatchExecutor::execute_batch_move(const platform::Window& window, const std::string& task_id,
                                                  const file_api::Account& account, const MoveRequest& request,
                                                  const runtime::CancellationToken& token) const {
    auto run = start_run(window, task_id, account, token);
    return run_batch_move(run, request);
}

RunResult<void> BatchExecutor::execute_batch_rename(const platform::Window& window, const std::string& task_id,
                                                    const file_api::Account& account, const RenameRequest& request,
                                                    const runtime::CancellationToken& token) const {
    auto run = start_run(window, task_id, account, token);
    return run_batch_rename(run, request);
}

StepResult<std::vector<FileItem>> list_folder(BatchRun& run, const std::string& dir, drive_run::PageEnd end) {
    return drive_run::list_folder(run.drive, sites::kListFolder, dir, kPageSize, end);
}

// Pages through the parent folder and compares full paths, so `path` must be spelled just as the
// drive lists it. A miss is not added to failed_listings here; that is left to the caller, as
// collect_files does.
StepResult<std::optional<FileItem>> get_file_info(BatchRun& run, const std::string& path) {
    std::optional<FileItem> found;
    auto listed = drive_run::for_each_folder_page(run.drive, sites::kListFolder, drive_run::parent_folder(path), kPageSize,
                                                  [&](std::vector<FileItem>& page) {
                                                      for (auto& item : page) {
                                                          if (item.path == path) {
                                                              found = std::move(item);
                                                              // Returning false stops the paging, so no further
                                                              // pages are asked for once the entry is found.
                                                              return false;
                                                          }
                                                      }
                                                      return true;
                                                  });
    if (!listed) {
        if (listed.error().ends_run()) return std::unexpected(std::move(listed.error()));
        // Not a silent "not found": the user sees why the source was left out.
        run.reporter.error(fmt::format("获取文件信息失败: {} - {}", path, listed.error().message), path);
        // An empty optional rather than an error lets the caller go on with its other sources.
        return std::optional<FileItem>();
    }
    if (!found) run.reporter.error(fmt::format("未找到源文件: {}", path), path);
    return found;
}

namespace {

// Lists one folder of a scan with its lines; nullopt when its entries are
// skipped, and then the folder counts as a failed listing of the run.
[[nodiscard]] StepResult<std::optional<std::vector<FileItem>>> scan_folder(BatchRun& run, const FileItem& folder) {
    run.reporter.info(fmt::format("正在扫描目录: {}", folder.path), folder.path);
    auto listing = list_folder(run, folder.path);
    if (!listing) {
        if (listing.error().ends_run()) return std::unexpected(std::move(listing.error()));
        const auto& why = listing.error().message;
        logging::error(kTarget, "列出目录失败: {} - {}", folder.path, why);
        run.reporter.error(fmt::format("扫描目录失败: {} - {}", folder.path, why), folder.path);
        // The folder counts once, however much lies below it, since its contents are unknown.
        ++run.failed_listings;
        return std::optional<std::vector<FileItem>>();
    }
    run.reporter.info(fmt::format("目录 {} 包含 {} 个子项", folder.path, listing->size()), folder.path);
    return std::optional(std::move(*listing));
}

// Scans every entry of `folder` with `scan_entry`, each to its full depth
// before the next; a folder that cannot be listed has been logged and skipped.
template <typename ScanEntry>
[[nodiscard]] StepResult<void> scan_below(BatchRun& run, const FileItem& folder, ScanEntry scan_entry) {
    auto listing = scan_folder(run, folder);
    if (!listing) return std::unexpected(listing.error());
    // An empty optional means the folder was logged and counted already, so the scan goes on with
    // its siblings.
    if (!*listing) return {};
    for (const auto& child : **listing) {
        // The first error ends the whole walk. Only failures that end the run get this far,
        // because scan_folder turns the others into a skipped folder.
        if (auto scanned = scan_entry(child); !scanned) return scanned;
    }
    return {};
}

// Every file below `item` whose type is among the options' file types.
[[nodiscard]] StepResult<void> scan_matching_files(BatchRun& run, const FileItem& item, const BatchOptions& options,
                                                   std::vector<FileItem>& found) {
    if (item.isdir == 0) {
        // A file of another type is left out without a line and without counting as failed.
        if (options.file_types && matches_file_types(item.server_filename, *options.file_types)) found.push_back(item);
        return {};
    }
    // `found` is passed by reference through every level, so matches of all depths gather in one
    // list in the order of the walk.
    return scan_below(run, item,
                      [&](const FileItem& child) { return scan_matching_files(run, child, options, found); });
}

}  // namespace

StepResult<std::vector<FileItem>> collect_files(BatchRun& run, const std::vector<std::string>& sources,
                                                              const BatchOptions& options) {
    std::vector<FileItem> found;
    for (const auto& source : sources) {
        run.reporter.info(fmt::format("正在收集: {}", source), source);
        auto item = get_file_info(run, source);
        if (!item) return std::unexpected(item.error());
        if (!*item) {
            // A missing source is counted and passed over; the remaining sources are still
            // collected.
            ++run.failed_listings;
            continue;
        }
        if (options.file_types) {
            if (auto scanned = scan_matching_files(run, **item, options, found); !scanned) {
                return std::unexpected(scanned.error());
            }
        } else {
            // Without file types a folder is taken as one item and is not listed, so it also
            // counts as one item in the totals.
            found.push_back(std::move(**item));
        }
        run.reporter.info(fmt::format("收集完成: {} (当前共 {} 项)", source, found.size()), source);
    }
    return found;
}

// Adds the entry before going into it, which puts each folder ahead of its contents in `found`.
StepResult<void> scan_rename_targets(BatchRun& run, const FileItem& item, const BatchOptions& options,
                                                   std::vector<FileItem>& found) {
    const bool is_dir = item.isdir == 1;
    if (options.target_type == "dirs_only" && !is_dir) return {};
    // Under "files_only" a folder is not collected itself but is still scanned below for the files
    // it holds.
    if (!(options.target_type == "files_only" && is_dir)) found.push_back(item);
    if (!is_dir) return {};
    return scan_below(run, item,
                      [&](const FileItem& child) { return scan_rename_targets(run, child, options, found); });
}

std::unexpected<RunFailure> stopped_run(BatchRun& run, std::string_view run_name, const CallFailure& stop) {
    logging::warn(kTarget, "{}任务 {} 已取消", run_name, run.task_id());
    return run.end(RunFailure::stop(stop.drive_task_running));
}

std::unexpected<RunFailure> expired_run(BatchRun& run) { return run.end(RunFailure::expiry()); }

std::unexpected<RunFailure> collection_failed(BatchRun& run, std::string_view run_name, const CallFailure& failure) {
    // A stop and an expired session each have an ending of their own; only other failures are
    // worded as a failed collection.
    if (failure.cancelled()) return stopped_run(run, run_name, failure);
    if (failure.session_expired()) return expired_run(run);
    return collection_failed(run, failure.message);
}

std::unexpected<RunFailure> collection_failed(BatchRun& run, const std::string& error) {
    auto message = fmt::format("收集源文件失败: {}", error);
    run.reporter.error(message);
    return run.end(RunFailure::because(std::move(message)), {.line = "任务已终止"});
}

std::unexpected<RunFailure> end_after_failed_chunk(BatchRun& run, std::string_view run_name, CallFailure failure,
                                                    std::uint32_t chunk, std::uint32_t total_batches) {
    // A stop leaves before the progress report; every other failure first reports the chunk it
    // reached.
    if (failure.cancelled()) return stopped_run(run, run_name, failure);
    run.emit_progress(chunk, total_batches);
    if (failure.session_expired()) return expired_run(run);
    auto end = RunFailure::of(failure);
    run.reporter.error(fmt::format("批次处理失败: {}", end.text()));
    return run.end(std::move(end), {.line = "任务已终止"});
}

RunResult<bool> report_collected(BatchRun& run, std::string_view run_name, std::size_t collected) {
    run.reporter.info(fmt::format("收集完成，共 {} 个文件/目录", collected));
    if (collected > 0) {
        if (run.failed_listings > 0) {
            run.reporter.warning(fmt::format("{} 个源文件或目录未能获取，计为失败", run.failed_listings));
        }
        return true;
    }
    // Nothing collected is a success only when no lookup or listing failed; otherwise an
    // unreachable source would look like an empty one.
    if (run.failed_listings > 0) {
        return collection_failed(run, fmt::format("{} 个源文件或目录均未能获取", run.failed_listings));
    }
    run.reporter.warning("没有需要处理的文件");
    run.reporter.success(fmt::format("{}完成（无文件）", run_name));
    return false;
}

RunResult<void> close_run(BatchRun& run, std::string_view run_name, std::uint32_t total_batches) {
    // The closing lines come before the last progress report, which is sent at full count whether
    // or not items failed.
    auto closed = close_counted_run(run, run.counters, run_name, fmt::format("{}完成", run_name));
    run.emit_progress(total_batches, total_batches);
    if (closed) {
        logging::info(kTarget, "{}任务 {}: 完成", run_name, run.reporter.task_id);
    } else {
        logging::warn(kTarget, "{}任务 {}: 结束，{}", run_name, run.task_id(), closed.error().text());
    }
    return closed;
}

// Failures are multiplied by the targets like the items. With 3 files, 2 folders, 1 failed listing
// and 4 targets, total is 5 * 4 + 4 = 24, files 12, folders 8 and failed 4, so files and folders
// together stay below the total by the failed ones.
void count_items(BatchRun& run, const std::vector<file_api::FileItem>& items, std::uint32_t targets) {
    auto n = static_cast<std::uint32_t>(items.size());
    auto dirs = static_cast<std::uint32_t>(
        std::count_if(items.begin(), items.end(), [](const file_api::FileItem& item) { return item.isdir == 1; }));
    auto failed = run.failed_listings * targets;
    run.counters = {n * targets + failed, (n - dirs) * targets, dirs * targets, 0, failed, 0};
}

void report_totals(BatchRun& run, std::uint32_t total_batches) { run.emit_progress(1, total_batches); }

// Keeps a reference to `items`, not a copy: the vector must outlive this object and keep its size,
// or count_ and the spans go stale.
Chunks::Chunks(const std::vector<file_api::FileItem>& items, std::size_t batch_size)
    : items_(items), batch_size_(batch_size), count_(static_cast<std::uint32_t>(chunk_count(items.size(), batch_size))) {}

std::span<const file_api::FileItem> Chunks::at(std::uint32_t k) const {
    // `k` starts at 1. For 250 items in chunks of 100, chunk 3 begins at 200 and min(100, 50) cuts
    // it to the 50 left.
    auto begin = (k - 1) * batch_size_;
    return {items_.data() + begin, std::min(batch_size_, items_.size() - begin)};
}

namespace {

// One conflict per task result item with error_code -8.
std::vector<FileConflict> collect_task_conflicts(const std::vector<file_api::TaskListItem>& list) {
    std::vector<FileConflict> conflicts;
    for (const auto& item : list) {
        // Every conflict starts with the action "skip"; items with other codes are left out here.
        if (item.error_code == -8) conflicts.push_back({item.from, item.to, "skip"});
    }
    return conflicts;
}

}  // namespace

StepResult<TaskWaitOutcome> wait_for_task(BatchRun& run, std::int64_t taskid) {
    // A task whose end cannot be learnt ends the run: nobody can tell what it did.
    auto status = drive_run::wait_for_drive_task(run.drive, taskid);
    if (!status) return std::unexpected(std::move(status.error()));
    if (status->status == "success") return TaskWaitOutcome{};
    auto conflicts = collect_task_conflicts(status->list);
    // Both signs are needed: a task that ended with -30 but lists no conflicting item is reported
    // as a plain failure below.
    if (status->task_errno == -30 && !conflicts.empty()) {
        std::vector<std::string> done;
        for (const auto& item : status->list) {
            // Items with any other error code land in neither `done` nor `conflicts`, so the two
            // lists together need not cover the whole chunk.
            if (item.error_code == 0 && !item.from.empty()) done.push_back(item.from);
        }
        return TaskWaitOutcome{TaskWaitOutcome::Kind::Conflicts, {}, std::move(conflicts), std::move(done)};
    }
    // Any other end that is not "success" comes here, with the task's error number as the only
    // reason given.
    return TaskWaitOutcome{TaskWaitOutcome::Kind::Failed, fmt::format("任务失败: task_errno={}", status->task_errno), {}};
}

}  // namespace vextral::batch
