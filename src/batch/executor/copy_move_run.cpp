#include "batch/executor/copy_move_run.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>

#include <fmt/format.h>

#include "batch/executor/call_sites.h"
#include "batch/executor/drive_paths.h"
#include "batch/executor/drive_requests.h"
#include "batch/executor/run_steps.h"
#include "batch/executor/source_collection.h"
#include "batch/folder_merge.h"
#include "drive_run/listing.h"
#include "drive_run/overwrite_rule.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::batch::executor";
constexpr std::string_view kCopy = "批量复制";
constexpr std::string_view kMove = "批量移动";

using file_api::FileItem;
using file_api::MoveFileItem;

std::vector<MoveFileItem> build_scan_move_items(std::span<const FileItem> items, const std::vector<std::string>& sources,
                                                const std::string& target) {
    std::vector<MoveFileItem> moves;
    for (const auto& item : items) moves.push_back(build_scan_dest_dir(item, sources, target));
    return moves;
}

// Destinations are read in pages of the drive's largest.
constexpr std::int32_t kDestinationPageSize = 1000;

// What `dir` holds, read whole under "overwrite"; nullopt when it cannot be
// read. A folder that is not there yet holds nothing.
std::optional<drive_run::Destination> read_destination(BatchRun& run, const std::string& dir,
                                                       const std::string& conflict_action) {
    auto held = drive_run::read_destination(run.drive, sites::kListFolder, dir, kDestinationPageSize,
                                            drive_run::reading_for(conflict_action == "overwrite"));
    if (!held) {
        if (drive_run::is_missing_folder(held.error())) return drive_run::Destination{};
        return std::nullopt;
    }
    return std::move(*held);
}

using ListedDests = std::map<std::string, std::optional<drive_run::Destination>>;

// True when every destination in `listed` could be listed.
bool all_listed(const ListedDests& listed) {
    return std::all_of(listed.begin(), listed.end(), [](const auto& entry) { return entry.second.has_value(); });
}

// A chunk is held against its destinations when the policy skips, when it
// overwrites (a file never replaces a folder of its name), or when it sends a
// folder (one sent onto a folder of its name is merged, never replaced). A
// chunk of files under any other policy costs no reading.
bool needs_destinations(std::span<const FileItem> chunk, const std::string& conflict_action) {
    return conflict_action == "skip" || conflict_action == "overwrite" ||
           std::any_of(chunk.begin(), chunk.end(), [](const FileItem& item) { return item.isdir == 1; });
}

// Sorts the chunk's items against what their destinations hold, listing each
// distinct destination not yet in `listed` once, and books the items kept out.
ClashPlan plan_chunk(BatchRun& run, std::span<const FileItem> chunk, std::vector<MoveFileItem> moves,
                     const std::string& conflict_action, ListedDests& listed) {
    std::set<std::string> folders;
    for (const auto& item : chunk) {
        if (item.isdir == 1) folders.insert(item.path);
    }
    auto plan = plan_clashes(
        std::move(moves), conflict_action,
        [&](const std::string& dest) -> const drive_run::Destination* {
            auto it = listed.find(dest);
            if (it == listed.end()) it = listed.emplace(dest, read_destination(run, dest, conflict_action)).first;
            return it->second ? &*it->second : nullptr;
        },
        [&](const MoveFileItem& item) { return folders.contains(item.path); });
    book_kept_out(run, plan);
    return plan;
}

// Collects the sources with the run's log lines. A failure has been logged and
// ends the run (a stop as a stop); an empty result ends it as
// report_collected says.
[[nodiscard]] RunResult<std::vector<FileItem>> collect_sources(BatchRun& run, const std::vector<std::string>& sources,
                                                 const BatchOptions& options, std::string_view run_name) {
    run.reporter.info("正在收集源文件...");
    auto items = collect_files(run, sources, options);
    if (!items) return collection_failed(run, run_name, items.error());
    if (auto reported = report_collected(run, run_name, items->size()); !reported) {
        return std::unexpected(reported.error());
    }
    return std::move(*items);
}

// The chunk's items addressed to `target`: each into the target itself, or for
// a typed collection into a copy of its folders under the target.
std::vector<MoveFileItem> moves_into(std::span<const FileItem> chunk, const std::vector<std::string>& sources,
                                     const std::string& target, bool typed) {
    return typed ? build_scan_move_items(chunk, sources, target) : build_move_items(chunk, target);
}

}  // namespace

RunResult<void> run_batch_copy(BatchRun& run, const CopyRequest& request) {
    const auto& sources = request.source_paths;
    const auto& targets = request.target_dirs;
    run.reporter.info(fmt::format("开始批量复制，源文件数: {}, 目标目录数: {}", sources.size(), targets.size()));
    logging::info(kTarget, "批量复制任务 {}: 源文件数={}, 目标目录数={}", run.reporter.task_id, sources.size(),
                  targets.size());
    auto items = collect_sources(run, sources, request.options, kCopy);
    if (!items) return std::unexpected(items.error());
    if (items->empty()) return {};
    const Chunks chunks(*items, run.config.batch_size);
    count_items(run, *items, static_cast<std::uint32_t>(targets.size()));
    report_totals(run, chunks.count());
    const auto& action = request.conflict_action;
    const auto ondup = ondup_for(action);
    const bool skip = action == "skip";
    const bool typed = request.options.file_types.has_value();

    for (std::uint32_t k = 1; k <= chunks.count(); ++k) {
        if (run.token.is_cancelled()) return stopped_run(run, kCopy);
        ReadSources read_sources;  // a folder merged into every target is read once
        for (std::size_t j = 0; j < targets.size(); ++j) {
            const auto& target = targets[j];
            run.reporter.info(fmt::format("正在处理 {}/{} 批次 → 目标目录 {}/{}: {}", k, chunks.count(), j + 1,
                                                 targets.size(), target));
            const auto chunk = chunks.at(k);
            auto moves = moves_into(chunk, sources, target, typed);
            ClashPlan plan{.send = std::move(moves)};
            ListedDests listed;  // fresh for every chunk and target
            if (needs_destinations(chunk, action)) {
                plan = plan_chunk(run, chunk, std::move(plan.send), action, listed);
            }
            if (plan.send.empty() && plan.merge.empty()) {
                if (skip) run.reporter.info(fmt::format("目标目录 {} 中所有文件已存在，跳过", target));
                run.emit_progress(k, chunks.count());
                continue;
            }
            const bool names_checked_absent = skip && all_listed(listed);
            if (!plan.send.empty()) {
                if (auto done = copy_batch(run, std::move(plan.send), ondup, k, chunks.count(), names_checked_absent);
                    !done) {
                    return end_after_failed_chunk(run, kCopy, std::move(done.error()), k, chunks.count());
                }
            }
            if (auto merged = merge_folders(run, plan.merge, {false, action, &read_sources}, k, chunks.count()); !merged) {
                return end_after_failed_chunk(run, kCopy, std::move(merged.error()), k, chunks.count());
            }
            run.reporter.info(fmt::format("批次 {}/{} → {} 处理完成", k, chunks.count(), target));
            run.emit_progress(k, chunks.count());
        }
        run.reporter.info(fmt::format("进度: {}/{}", run.counters.processed(), run.counters.total));
    }
    return close_run(run, kCopy, chunks.count());
}

RunResult<void> run_batch_move(BatchRun& run, const MoveRequest& request) {
    const auto& sources = request.source_paths;
    const auto& target = request.target_dir;
    run.reporter.info(fmt::format("开始批量移动，源文件数: {}, 目标目录: {}", sources.size(), target));
    logging::info(kTarget, "批量移动任务 {}: 源文件数={}, 目标目录={}", run.reporter.task_id, sources.size(), target);
    auto items = collect_sources(run, sources, request.options, kMove);
    if (!items) return std::unexpected(items.error());
    if (items->empty()) return {};
    const Chunks chunks(*items, run.config.batch_size);
    count_items(run, *items, 1);
    report_totals(run, chunks.count());
    const auto& action = request.conflict_action;
    const auto ondup = ondup_for(action);
    const bool skip = action == "skip";
    const bool typed = request.options.file_types.has_value();
    // Under "skip", untyped items all go into the target: its names are read
    // once per run. Everything else is read afresh per chunk: typed items go
    // into sub-folders of their own, and an earlier chunk may have brought a
    // folder that a later one must merge with.
    const bool once_per_run = skip && !typed;
    ListedDests run_listing;
    if (once_per_run) run_listing.emplace(target, read_destination(run, target, action));

    for (std::uint32_t k = 1; k <= chunks.count(); ++k) {
        if (run.token.is_cancelled()) return stopped_run(run, kMove);
        auto chunk = chunks.at(k);
        run.reporter.info(fmt::format("正在处理 {}/{} 批次，本批 {} 个文件", k, chunks.count(), chunk.size()));
        ClashPlan plan{.send = moves_into(chunk, sources, target, typed)};
        ListedDests chunk_listing;
        if (needs_destinations(chunk, action)) {
            plan = plan_chunk(run, chunk, std::move(plan.send), action, once_per_run ? run_listing : chunk_listing);
        }
        if (plan.send.empty() && plan.merge.empty()) continue;
        if (!plan.send.empty()) {
            if (auto done = move_batch(run, std::move(plan.send), ondup, k, chunks.count()); !done) {
                return end_after_failed_chunk(run, kMove, std::move(done.error()), k, chunks.count());
            }
        }
        if (auto merged = merge_folders(run, plan.merge, {true, action}, k, chunks.count()); !merged) {
            return end_after_failed_chunk(run, kMove, std::move(merged.error()), k, chunks.count());
        }
        run.reporter.info(fmt::format("批次 {}/{} 处理完成", k, chunks.count()));
        run.reporter.info(fmt::format("进度: {}/{}", run.counters.processed(), run.counters.total));
        run.emit_progress(k, chunks.count());
    }
    return close_run(run, kMove, chunks.count());
}

}  // namespace vextral::batch
