#pragma once
// The batch executor: where batch copy, move and rename runs start, and what
// those runs share. The executor holds the shared objects every run is built
// from, read-only for every running task; each run's own state lives in its
// BatchRun. What a run does lives in its own file (copy_move_run,
// rename_run); here are the steps all three take, worded by the run's name
// ("批量复制", "批量移动", "批量重命名"):
//   - finding what a run acts on: the paced folder listing, the lookup of one
//     source in its parent folder, and the scans below a source folder. A
//     folder that cannot be listed is logged and counted as a failed listing
//     of the run; only a stop or an expired session ends it;
//   - cutting the work into chunks of the batch size;
//   - booking a chunk the drive took or refused, every item once; a
//     submission whose answer was lost is checked against the listings before
//     anything is sent again;
//   - how a run ends: stopped, expired, a failed collection, a failed chunk,
//     or closed with its counts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "batch/batch_options.h"
#include "batch/conflict.h"
#include "batch/account_run.h"
#include "batch/executor_parts.h"
#include "batch/rename.h"
#include "batch/run_outcome.h"
#include "batch/run_result.h"
#include "drive_run/call_site.h"
#include "drive_run/listing.h"
#include "drive_run/lost_answer.h"
#include "file_api/file_manager_records.h"
#include "file_api/file_records.h"
#include "platform/event_hub.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::batch {

// What a run is asked to do.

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

struct RenameRequest {
    std::vector<std::string> source_paths;
    std::vector<RenameRule> rules;
    BatchOptions options;
};

struct BatchRun : AccountRun {
    // Sources that were not found or could not be looked up, and folders of a
    // scan that could not be listed: each counts as one failed item per target.
    std::uint32_t failed_listings = 0;
};

class BatchExecutor {
public:
    using Parts = ExecutorParts;
    explicit BatchExecutor(Parts parts);

    [[nodiscard]] RunResult<void> execute_batch_copy(const platform::Window& window, const std::string& task_id,
                                                     const file_api::Account& account, const CopyRequest& request,
                                                     const runtime::CancellationToken& token) const;
    [[nodiscard]] RunResult<void> execute_batch_move(const platform::Window& window, const std::string& task_id,
                                                     const file_api::Account& account, const MoveRequest& request,
                                                     const runtime::CancellationToken& token) const;
    [[nodiscard]] RunResult<void> execute_batch_rename(const platform::Window& window, const std::string& task_id,
                                                       const file_api::Account& account, const RenameRequest& request,
                                                       const runtime::CancellationToken& token) const;

    // Takes the start time and clears earlier stored lines of the task id.
    BatchRun start_run(const platform::Window& window, const std::string& task_id, const file_api::Account& account,
                       const runtime::CancellationToken& token) const;

    const std::shared_ptr<runtime::Clock>& clock() const { return parts_.clock; }

private:
    Parts parts_;
};

// The drive calls of batch copy, move and rename.
namespace sites {

// A refusal comes back as the answer, for the listing to word as "errno=N (text)".
inline constexpr drive_run::CallSite kListFolder{
    .label = "查询文件列表", .api_key = "file_list", .run_log = true, .refusal_is_answer = true};
inline constexpr drive_run::CallSite kCopy{.label = "复制文件", .api_key = "filemanager", .run_log = true};
inline constexpr drive_run::CallSite kMove{.label = "移动文件", .api_key = "filemanager", .run_log = true};
inline constexpr drive_run::CallSite kRename{
    .label = "重命名文件", .api_key = "filemanager", .run_log = true};

}  // namespace sites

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

// Booking a chunk sent to the drive, for copy and move items
// (file_api::MoveFileItem) as for renames (file_api::RenameFileItem).

struct TaskWaitOutcome {
    enum class Kind { Success, Failed, Conflicts };
    Kind kind = Kind::Success;
    std::string message;                  // Failed
    std::vector<FileConflict> conflicts;  // Conflicts
    std::vector<std::string> done;        // Conflicts: the sources the task lists as done
};

// The drive task of a chunk, waited for to its end: a success, a failure
// with its reason, or the conflicts of a task that ended on taken names. A
// task whose end cannot be learnt ends the run: nobody can tell what it did.
[[nodiscard]] StepResult<TaskWaitOutcome> wait_for_task(BatchRun& run, std::int64_t taskid);

// A drive task that succeeded: every item counts, each with its own line
// "{path} → {field}" and a progress report.
template <typename Item>
void book_success(BatchRun& run, const std::vector<Item>& items, std::string Item::*field, std::uint32_t chunk,
                  std::uint32_t total_batches) {
    for (const auto& item : items) {
        ++run.counters.success;
        run.reporter.success(fmt::format("{} → {}", item.path, item.*field), item.path);
        run.emit_progress(chunk, total_batches);
    }
}

// Lists what a lost submission touched and splits its items by `state_of`
// (given the listed folders): the ones to send again stay in `items`, the
// others go to `settled`.
template <typename Item, typename StateOf>
bool keep_unsettled(BatchRun& run, std::vector<Item>& items, drive_run::ResendSplit<Item>& settled, StateOf state_of) {
    drive_run::ListedFolders folders([&](const std::string& dir) -> std::optional<drive_run::FolderNames> {
        // Whole: a name missed beyond a short page would be taken for not done and sent twice.
        auto listing = list_folder(run, dir, drive_run::PageEnd::EmptyPage);
        if (!listing) return std::nullopt;
        return drive_run::names_of(*listing);
    });
    // A copy: a stop during the listings leaves the items as they were.
    auto split = drive_run::split_for_resend(items, [&](const Item& item) { return state_of(folders, item); });
    if (run.token.is_cancelled()) return false;
    run.reporter.info(fmt::format("核对未收到应答的提交: 已完成 {}，重新提交 {}，无法确认 {}", split.done.size(),
                                         split.resend.size(), split.unsure.size()));
    for (auto& item : split.done) settled.done.push_back(std::move(item));
    for (auto& item : split.unsure) settled.unsure.push_back(std::move(item));
    items = std::move(split.resend);
    return !items.empty();
}

// Items that a lost submission did, or may have done: the first count as
// done, the others as unconfirmed with a line each, since nothing says
// whether the drive did them.
template <typename Item>
void book_settled(BatchRun& run, const drive_run::ResendSplit<Item>& settled, std::string Item::*field, std::uint32_t chunk,
                  std::uint32_t total_batches) {
    book_success(run, settled.done, field, chunk, total_batches);
    for (const auto& item : settled.unsure) {
        book_unconfirmed(run.reporter, run.counters, item.path);
        run.emit_progress(chunk, total_batches);
    }
}

// Sends a chunk of `items` at `site` through `send`. A lost answer is checked
// item by item with `state_of` before anything goes again, unless
// `send_again_unchecked` (a second copy under "overwrite" does no harm); what
// the check settled is booked, and so is a submission that failed for good.
// Gives the drive's answer (none when the check found everything done) or
// the failure, for the caller to decide how the run goes on.
template <typename Item, typename Send, typename StateOf>
[[nodiscard]] auto send_chunk(BatchRun& run, const drive_run::CallSite& site, std::vector<Item>& items,
                              std::string Item::*field, std::uint32_t chunk, std::uint32_t total_batches, Send send,
                              StateOf state_of, bool send_again_unchecked = false) {
    drive_run::ResendSplit<Item> settled;
    auto before_resend = [&] {
        if (send_again_unchecked) return true;
        return keep_unsettled(run, items, settled, state_of);
    };
    auto submitted = run.drive.write(site, send, before_resend);
    if (!run.token.is_cancelled()) book_settled(run, settled, field, chunk, total_batches);
    if (!submitted) {
        const auto& failure = submitted.error();
        book_failed_submission(run.reporter, run.counters, failure, items, fmt::format("API调用失败: {}", failure.message));
    }
    return submitted;
}

}  // namespace vextral::batch
