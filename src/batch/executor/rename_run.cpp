#include "batch/executor/rename_run.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "batch/drive_paths.h"
#include "common/shorten.h"
#include "drive_run/drive_path.h"
#include "drive_run/lost_answer.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::batch::executor";
constexpr std::string_view kRename = "批量重命名";

using drive_run::ListedFolders;
using file_api::FileItem;

bool fits_target_type(const FileItem& item, const std::string& target_type) {
    if (target_type == "files_only") return item.isdir == 0;
    if (target_type == "dirs_only") return item.isdir == 1;
    return true;
}

// Whether an entry collected from `source` is where the listings put it: the
// source itself, or the source followed by plain names, the last its own.
// The run renames by path, so an entry whose path points elsewhere
// ("/victim/v.txt", "<dir>/..", "<dir>/../victim/v.txt") is never trusted.
bool lies_where_listed(const FileItem& item, std::string_view source) {
    if (item.path == source) return true;
    while (source.size() > 1 && source.ends_with('/')) source.remove_suffix(1);
    std::string_view rest = item.path;
    if (!rest.starts_with(source)) return false;
    rest.remove_prefix(source == "/" ? 1 : source.size());
    if (source != "/" && !rest.starts_with('/')) return false;
    if (source != "/") rest.remove_prefix(1);
    if (rest.empty()) return false;
    std::string_view name;
    for (;;) {
        const auto slash = rest.find('/');
        name = rest.substr(0, slash);
        // A listed name that may be renamed has no control character either (a NUL
        // would go on to the drive as it is); a trailing "/" leaves an empty one.
        if (!drive_run::is_safe_name(name)) return false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return name == item.server_filename;
}

// Drops what `source` collected that lies elsewhere; each counts as failed.
void keep_entries_where_listed(BatchRun& run, std::string_view source, std::vector<FileItem>& targets,
                               std::size_t first) {
    auto unsafe = std::stable_partition(targets.begin() + static_cast<std::ptrdiff_t>(first), targets.end(),
                                        [&](const FileItem& item) { return lies_where_listed(item, source); });
    for (auto it = unsafe; it != targets.end(); ++it) {
        ++run.failed_listings;
        run.reporter.error(fmt::format("列表中的条目不在所列目录中，已跳过: \"{}\"", common::shorten(it->path, 300)),
                         std::string(source));
    }
    targets.erase(unsafe, targets.end());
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
        run.reporter.error(fmt::format("{} → {}: {}", drive_run::last_name(item.path), item.newname, why), item.path);
        run.emit_progress(chunk, total_batches);
    }
    book_success(run, renamed, &file_api::RenameFileItem::newname, chunk, total_batches);
}

// A chunk of renames, sent, paced and retried, its drive task waited for, and
// every item booked once. A refusal or a failed drive task ends the run with
// "任务已终止"; collisions with taken names are booked item by item.
[[nodiscard]] StepResult<void> rename_chunk(BatchRun& run, std::vector<file_api::RenameFileItem> items, std::uint32_t chunk,
                              std::uint32_t total_batches) {
    using file_api::RenameFileItem;
    // A rename that went through has taken its entry's old name away.
    auto state_of = [](ListedFolders& folders, const RenameFileItem& item) {
        return drive_run::state_by_source(folders.names(drive_run::parent_folder(item.path)),
                                          std::string(drive_run::last_name(item.path)));
    };
    auto send = [&](const file_api::FileApiClient& client, const file_api::Account& a) {
        return client.rename_files(a, items);
    };
    auto submitted = send_chunk(run, sites::kRename, items, &RenameFileItem::newname, chunk, total_batches, send, state_of);
    const auto count = static_cast<std::uint32_t>(items.size());
    if (!submitted) {
        auto& failure = submitted.error();
        if (failure.cancelled()) return std::unexpected(std::move(failure));
        // Nothing was refused: the run goes on with the next chunk.
        if (failure.unconfirmed()) {
            run.emit_progress(chunk, total_batches);
            return {};
        }
        run.reporter.error("任务已终止");
        run.emit_progress(chunk, total_batches);
        // A full drive ends the run as a full drive, as it ends every other run kind.
        if (failure.session_expired() || failure.drive_full()) return std::unexpected(std::move(failure));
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

}  // namespace

RunResult<void> run_batch_rename(BatchRun& run, const RenameRequest& request) {
    const auto& options = request.options;
    run.reporter.info(fmt::format("开始批量重命名，源文件数: {}, 规则数: {}", request.source_paths.size(),
                                         request.rules.size()));
    logging::info(kTarget, "批量重命名任务 {}: 源文件数={}, 规则数={}", run.reporter.task_id, request.source_paths.size(),
                  request.rules.size());
    run.reporter.info("正在收集源文件...");

    std::vector<FileItem> targets;
    for (const auto& source : request.source_paths) {
        run.reporter.info(fmt::format("正在收集: {}", source), source);
        const auto first = targets.size();
        auto item = get_file_info(run, source);
        StepResult<void> scanned;
        if (!item) {
            scanned = std::unexpected(item.error());
        } else if (!*item) {
            ++run.failed_listings;
            continue;
        } else if (options.recursive) {
            scanned = scan_rename_targets(run, **item, options, targets);
        } else if (fits_target_type(**item, options.target_type)) {
            targets.push_back(**item);
        }
        if (!scanned) return collection_failed(run, kRename, scanned.error());
        keep_entries_where_listed(run, source, targets, first);
        run.reporter.info(fmt::format("收集完成: {} (当前共 {} 项)", source, targets.size()), source);
    }

    auto work = report_collected(run, kRename, targets.size());
    if (!work) return std::unexpected(work.error());
    if (!*work) return {};
    if (options.recursive) {
        // Everything below a folder is renamed before the folder, so the paths
        // collected before the first request stay valid.
        std::stable_sort(targets.begin(), targets.end(), [](const FileItem& a, const FileItem& b) {
            return path_depth(a.path) > path_depth(b.path);
        });
        run.reporter.info("递归模式：从最深层开始处理");
    }
    run.reporter.info(fmt::format("共需处理 {} 个文件", targets.size()));
    count_items(run, targets, 1);
    const auto total = run.counters.total;
    const Chunks chunks(targets, run.config.batch_size);
    const auto total_batches = chunks.count();
    report_totals(run, total_batches);

    for (std::uint32_t n = 1; n <= total_batches; ++n) {
        if (run.token.is_cancelled()) return stopped_run(run, kRename);
        auto chunk = chunks.at(n);
        run.reporter.info(fmt::format("正在处理 {}/{} 批次，本批 {} 个文件", n, total_batches, chunk.size()));
        std::vector<file_api::RenameFileItem> renames;
        for (const auto& item : chunk) {
            auto new_name = apply_rename_rules(item.server_filename, request.rules);
            if (new_name == item.server_filename) {
                ++run.counters.skipped;
                run.reporter.info(fmt::format("名称未变化，已跳过: {}", item.path), item.path);
                run.emit_progress(n, total_batches);
            } else if (!common::is_sendable_name(new_name) || !drive_run::is_safe_name(new_name)) {
                // An empty name, "." or "..", or one holding "/" or a control
                // character would move the entry or fail.
                ++run.counters.errors;
                run.reporter.error(
                                 fmt::format("新名称无效，未重命名: {} → \"{}\"", item.path, common::shorten(new_name, 300)),
                                 item.path);
                run.emit_progress(n, total_batches);
            } else {
                renames.push_back({item.path, std::move(new_name)});
            }
        }
        if (!renames.empty()) {
            run.reporter.info(fmt::format("本批 {} 个文件需要重命名，正在调用API...", renames.size()));
            if (auto done = rename_chunk(run, std::move(renames), n, total_batches); !done) {
                if (done.error().cancelled()) return stopped_run(run, kRename, done.error());
                if (done.error().session_expired()) return expired_run(run);
                return run.end(RunFailure::of(done.error()));
            }
        }
        run.reporter.info(fmt::format("进度: {}/{}", run.counters.processed(), total));
        run.emit_progress(n, total_batches);
    }
    return close_run(run, kRename, total_batches);
}

}  // namespace vextral::batch
