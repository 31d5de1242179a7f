#include "batch/executor/drive_requests.h"

#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "batch/conflict.h"
#include "batch/executor/call_sites.h"
#include "batch/executor/drive_paths.h"
#include "batch/executor/source_collection.h"
#include "batch/run_outcome.h"
#include "drive_run/lost_answer.h"
#include "drive_run/task_wait.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

using drive_run::ListedFolders;
using drive_run::ResendSplit;
using file_api::FileOperationTask;

enum class FileOperation { Copy, Move };

struct TaskWaitOutcome {
    enum class Kind { Success, Failed, Conflicts };
    Kind kind = Kind::Success;
    std::string message;                  // Failed
    std::vector<FileConflict> conflicts;  // Conflicts
    std::vector<std::string> done;        // Conflicts: the sources the task lists as done
};

// One conflict per task result item with error_code -8.
std::vector<FileConflict> collect_task_conflicts(const std::vector<file_api::TaskListItem>& list) {
    std::vector<FileConflict> conflicts;
    for (const auto& item : list) {
        if (item.error_code == -8) conflicts.push_back({item.from, item.to, "skip"});
    }
    return conflicts;
}

// A submission that failed for good. A stop books nothing, since nothing was
// decided for the chunk; a lost answer no check settled books every item
// unconfirmed, each with its line; any other failure counts the chunk's items
// as errors under one line.
template <typename Item>
void book_failed_submission(BatchRun& run, const CallFailure& failure, const std::vector<Item>& items) {
    if (failure.cancelled()) return;
    if (failure.unconfirmed()) {
        for (const auto& item : items) book_unconfirmed(run.reporter, run.counters, item.path);
        return;
    }
    run.counters.errors += static_cast<std::uint32_t>(items.size());
    run.reporter.error(fmt::format("API调用失败: {}", failure.message));
}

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
bool keep_unsettled(BatchRun& run, std::vector<Item>& items, ResendSplit<Item>& settled, StateOf state_of) {
    ListedFolders folders([&](const std::string& dir) -> std::optional<drive_run::FolderNames> {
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
void book_settled(BatchRun& run, const ResendSplit<Item>& settled, std::string Item::*field, std::uint32_t chunk,
                  std::uint32_t total_batches) {
    book_success(run, settled.done, field, chunk, total_batches);
    for (const auto& item : settled.unsure) {
        book_unconfirmed(run.reporter, run.counters, item.path);
        run.emit_progress(chunk, total_batches);
    }
}


// A rename task that ended on taken names: each collision is named with the
// name it wanted, the items the task lists as done count as renamed, and any
// item it does not mention as unconfirmed, so that every item counts once.
void book_rename_conflicts(BatchRun& run, const std::vector<file_api::RenameFileItem>& items,
                           const TaskWaitOutcome& outcome, std::uint32_t chunk, std::uint32_t total_batches) {
    std::unordered_set<std::string_view> collided;
    for (const auto& conflict : outcome.conflicts) collided.insert(conflict.source_path);
    const std::unordered_set<std::string_view> done(outcome.done.begin(), outcome.done.end());
    std::vector<file_api::RenameFileItem> renamed;
    for (const auto& item : items) {
        if (!collided.contains(item.path) && done.contains(item.path)) {
            renamed.push_back(item);
            continue;
        }
        ++run.counters.errors;
        auto why = collided.contains(item.path) ? "已存在同名文件" : "网盘未说明结果，无法确认是否已重命名";
        run.reporter.error(fmt::format("{} → {}: {}", name_in_path(item.path), item.newname, why), item.path);
        run.emit_progress(chunk, total_batches);
    }
    book_success(run, renamed, &file_api::RenameFileItem::newname, chunk, total_batches);
}

StepResult<TaskWaitOutcome> wait_for_task(BatchRun& run, std::int64_t taskid) {
    // A task whose end cannot be learnt ends the run: nobody can tell what it did.
    auto status = drive_run::wait_for_drive_task(run.drive, taskid);
    if (!status) return std::unexpected(std::move(status.error()));
    if (status->status == "success") return TaskWaitOutcome{};
    auto conflicts = collect_task_conflicts(status->list);
    if (status->task_errno == -30 && !conflicts.empty()) {
        std::vector<std::string> done;
        for (const auto& item : status->list) {
            if (item.error_code == 0 && !item.from.empty()) done.push_back(item.from);
        }
        return TaskWaitOutcome{TaskWaitOutcome::Kind::Conflicts, {}, std::move(conflicts), std::move(done)};
    }
    return TaskWaitOutcome{TaskWaitOutcome::Kind::Failed, fmt::format("任务失败: task_errno={}", status->task_errno), {}};
}

StepResult<void> run_move_or_copy(FileOperation operation, BatchRun& run, std::vector<file_api::MoveFileItem> items,
                                  const std::optional<std::string>& ondup, std::uint32_t current_batch,
                                  std::uint32_t total_batches, bool names_checked_absent) {
    using file_api::MoveFileItem;
    bool copy = operation == FileOperation::Copy;
    // What a lost submission may have done: a copy shows in its destination
    // (with "overwrite" a second copy does no harm), a move in its source.
    ResendSplit<MoveFileItem> settled;
    auto before_resend = [&] {
        if (copy && ondup == "overwrite") return true;
        return keep_unsettled(run, items, settled, [&](ListedFolders& folders, const MoveFileItem& item) {
            if (copy) return drive_run::state_by_new_name(folders.names(item.dest), item.newname, names_checked_absent);
            return drive_run::state_by_source(folders.names(parent_folder(item.path)), name_in_path(item.path));
        });
    };
    // The client writes `ondup` into every item and turns a full drive into an
    // error naming the paths.
    auto submitted = run.drive.write(
        copy ? sites::kCopy : sites::kMove,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return copy ? client.copy_files(a, items, ondup)
                        : client.move_files(a, items, ondup);
        },
        before_resend);
    if (!run.token.is_cancelled()) book_settled(run, settled, &MoveFileItem::dest, current_batch, total_batches);
    const auto count = static_cast<std::uint32_t>(items.size());
    if (!submitted) {
        auto& failure = submitted.error();
        book_failed_submission(run, failure, items);
        if (failure.ends_run()) return std::unexpected(std::move(failure));
        run.emit_progress(current_batch, total_batches);
        if (failure.drive_full()) {
            return std::unexpected(CallFailure::because("网盘空间不足，任务已终止"));
        }
        return {};
    }
    if (!*submitted) return {};  // the lost submission had done everything
    auto outcome = wait_for_task(run, (*submitted)->taskid);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    switch (outcome->kind) {
        case TaskWaitOutcome::Kind::Success:
            book_success(run, items, &MoveFileItem::dest, current_batch, total_batches);
            break;
        case TaskWaitOutcome::Kind::Failed:
        case TaskWaitOutcome::Kind::Conflicts:
            // The drive task is booked as a whole: one line, no lines per item.
            run.counters.errors += count;
            run.reporter.error(outcome->kind == TaskWaitOutcome::Kind::Failed ? outcome->message
                                                                                     : std::string("预期外的冲突状态"));
            run.emit_progress(current_batch, total_batches);
            break;
    }
    return {};
}

}  // namespace

StepResult<void> copy_batch(BatchRun& run, std::vector<file_api::MoveFileItem> items,
                            const std::optional<std::string>& ondup, std::uint32_t current_batch,
                            std::uint32_t total_batches, bool names_checked_absent) {
    return run_move_or_copy(FileOperation::Copy, run, std::move(items), ondup, current_batch, total_batches,
                            names_checked_absent);
}

StepResult<void> move_batch(BatchRun& run, std::vector<file_api::MoveFileItem> items,
                            const std::optional<std::string>& ondup, std::uint32_t current_batch,
                            std::uint32_t total_batches) {
    return run_move_or_copy(FileOperation::Move, run, std::move(items), ondup, current_batch, total_batches, false);
}

StepResult<void> rename_chunk(BatchRun& run, std::vector<file_api::RenameFileItem> items, std::uint32_t chunk,
                              std::uint32_t total_batches) {
    using file_api::RenameFileItem;
    // A rename that went through has taken its entry's old name away.
    ResendSplit<RenameFileItem> settled;
    auto before_resend = [&] {
        return keep_unsettled(run, items, settled, [](ListedFolders& folders, const RenameFileItem& item) {
            return drive_run::state_by_source(folders.names(parent_folder(item.path)), name_in_path(item.path));
        });
    };
    auto submitted = run.drive.write(
        sites::kRename,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return client.rename_files(a, items);
        },
        before_resend);
    if (!run.token.is_cancelled()) book_settled(run, settled, &RenameFileItem::newname, chunk, total_batches);
    const auto count = static_cast<std::uint32_t>(items.size());
    if (!submitted) {
        auto& failure = submitted.error();
        book_failed_submission(run, failure, items);
        if (failure.cancelled()) return std::unexpected(std::move(failure));
        // Nothing was refused: the run goes on with the next chunk.
        if (failure.unconfirmed()) {
            run.emit_progress(chunk, total_batches);
            return {};
        }
        run.reporter.error("任务已终止");
        run.emit_progress(chunk, total_batches);
        if (failure.session_expired()) return std::unexpected(std::move(failure));
        return std::unexpected(CallFailure::because(fmt::format("API调用失败: {}", failure.message)));
    }
    if (!*submitted) return {};
    auto outcome = wait_for_task(run, (*submitted)->taskid);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    switch (outcome->kind) {
        case TaskWaitOutcome::Kind::Success:
            book_success(run, items, &RenameFileItem::newname, chunk, total_batches);
            run.reporter.info(fmt::format("批次 {}/{} 处理完成", chunk, total_batches));
            return {};
        case TaskWaitOutcome::Kind::Conflicts:
            book_rename_conflicts(run, items, *outcome, chunk, total_batches);
            return {};
        case TaskWaitOutcome::Kind::Failed:
            run.counters.errors += count;
            run.reporter.error(fmt::format("批次 {}/{} 重命名失败: {}", chunk, total_batches, outcome->message));
            run.reporter.error("任务已终止");
            run.emit_progress(chunk, total_batches);
            return std::unexpected(CallFailure::because(outcome->message));
    }
    return {};
}

}  // namespace vextral::batch
