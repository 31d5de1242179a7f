#include <algorithm>
#include <map>
#include <set>
#include <span>

#include <fmt/format.h>

#include "batch/executor/batch_executor.h"
#include "batch/executor/drive_paths.h"
#include "batch/executor/run_steps.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::batch::executor";
constexpr std::string_view kCopy = "批量复制";
constexpr std::string_view kMove = "批量移动";

using file_api::FileItem;
using file_api::MoveFileItem;
using NameSet = std::set<std::string>;

std::vector<MoveFileItem> build_scan_move_items(std::span<const FileItem> items, const std::vector<std::string>& sources,
                                                const std::string& target) {
    std::vector<MoveFileItem> moves;
    for (const auto& item : items) moves.push_back(build_scan_dest_dir(item, sources, target));
    return moves;
}

// The names in `dir`; nullopt when it cannot be listed (nothing is skipped then).
std::optional<NameSet> listed_names(const BatchExecutor& executor, BatchRun& run, const std::string& dir) {
    auto listing = executor.list_folder(run, dir);
    if (!listing) return std::nullopt;
    NameSet names;
    for (const auto& entry : *listing) names.insert(entry.server_filename);
    return names;
}

using ListedNames = std::map<std::string, std::optional<NameSet>>;

// True when every destination in `listed` could be listed.
bool all_listed(const ListedNames& listed) {
    return std::all_of(listed.begin(), listed.end(), [](const auto& entry) { return entry.second.has_value(); });
}

// Drops the items whose name their destination folder already holds, listing
// each distinct destination once.
std::vector<MoveFileItem> filter_existing_names(const BatchExecutor& executor, BatchRun& run,
                                                std::vector<MoveFileItem> items, ListedNames& listed) {
    std::vector<MoveFileItem> kept;
    for (auto& item : items) {
        auto it = listed.find(item.dest);
        if (it == listed.end()) it = listed.emplace(item.dest, listed_names(executor, run, item.dest)).first;
        if (it->second && it->second->contains(item.newname)) {
            ++run.counters.skipped;
            run.reporter.log("info", fmt::format("跳过已存在: {}", item.newname), item.path);
        } else {
            kept.push_back(std::move(item));
        }
    }
    return kept;
}

// Collects the sources with the run's log lines. A failure has been logged and
// ends the run (a stop as a stop); an empty result ends it as
// report_collected says.
RunResult<std::vector<FileItem>> collect_sources(const BatchExecutor& executor, BatchRun& run,
                                                 const std::vector<std::string>& sources, const BatchOptions& options,
                                                 std::string_view run_name) {
    run.reporter.log("info", "正在收集源文件...");
    auto items = executor.collect_files(run, sources, options);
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

RunResult<void> BatchExecutor::execute_batch_copy(const platform::Window& window, const std::string& task_id,
                                                  const DriveAccount& account, const CopyRequest& request,
                                                  const runtime::CancellationToken& token) const {
    auto run = start_run(window, task_id, account, token);
    const auto& sources = request.source_paths;
    const auto& targets = request.target_dirs;
    run.reporter.log("info", fmt::format("开始批量复制，源文件数: {}, 目标目录数: {}", sources.size(), targets.size()));
    logging::info(kTarget, "批量复制任务 {}: 源文件数={}, 目标目录数={}", task_id, sources.size(), targets.size());
    auto items = collect_sources(*this, run, sources, request.options, kCopy);
    if (!items) return std::unexpected(items.error());
    if (items->empty()) return {};
    const Chunks chunks(*items, run.config.batch_size);
    count_items(run, *items, static_cast<std::uint32_t>(targets.size()));
    report_totals(run, chunks.count());
    const auto ondup = ondup_for(request.conflict_action);
    const bool skip = request.conflict_action == "skip";
    const bool typed = request.options.file_types.has_value();

    for (std::uint32_t k = 1; k <= chunks.count(); ++k) {
        if (run.token.is_cancelled()) return stopped_run(run, kCopy);
        for (std::size_t j = 0; j < targets.size(); ++j) {
            const auto& target = targets[j];
            run.reporter.log("info", fmt::format("正在处理 {}/{} 批次 → 目标目录 {}/{}: {}", k, chunks.count(), j + 1,
                                                 targets.size(), target));
            auto moves = moves_into(chunks.at(k), sources, target, typed);
            bool names_checked_absent = false;
            if (skip) {
                ListedNames listed;  // fresh for every chunk and target
                moves = filter_existing_names(*this, run, std::move(moves), listed);
                if (moves.empty()) {
                    run.reporter.log("info", fmt::format("目标目录 {} 中所有文件已存在，跳过", target));
                    run.emit_progress(k, chunks.count());
                    continue;
                }
                names_checked_absent = all_listed(listed);
            }
            if (auto done = copy_batch(run, std::move(moves), ondup, k, chunks.count(), names_checked_absent); !done) {
                return end_after_failed_chunk(run, kCopy, std::move(done.error()), k, chunks.count());
            }
            run.reporter.log("info", fmt::format("批次 {}/{} → {} 处理完成", k, chunks.count(), target));
            run.emit_progress(k, chunks.count());
        }
        run.reporter.log("info", fmt::format("进度: {}/{}", run.counters.processed(), run.counters.total));
    }
    return close_run(run, kCopy, chunks.count());
}

RunResult<void> BatchExecutor::execute_batch_move(const platform::Window& window, const std::string& task_id,
                                                  const DriveAccount& account, const MoveRequest& request,
                                                  const runtime::CancellationToken& token) const {
    auto run = start_run(window, task_id, account, token);
    const auto& sources = request.source_paths;
    const auto& target = request.target_dir;
    run.reporter.log("info", fmt::format("开始批量移动，源文件数: {}, 目标目录: {}", sources.size(), target));
    logging::info(kTarget, "批量移动任务 {}: 源文件数={}, 目标目录={}", task_id, sources.size(), target);
    auto items = collect_sources(*this, run, sources, request.options, kMove);
    if (!items) return std::unexpected(items.error());
    if (items->empty()) return {};
    const Chunks chunks(*items, run.config.batch_size);
    count_items(run, *items, 1);
    report_totals(run, chunks.count());
    const auto ondup = ondup_for(request.conflict_action);
    const bool skip = request.conflict_action == "skip";
    const bool typed = request.options.file_types.has_value();
    // Untyped items all go into the target: its names are read once per run.
    // Typed items go into sub-folders of their own, read afresh per chunk.
    ListedNames run_listing;
    if (skip && !typed) run_listing.emplace(target, listed_names(*this, run, target));

    for (std::uint32_t k = 1; k <= chunks.count(); ++k) {
        if (run.token.is_cancelled()) return stopped_run(run, kMove);
        auto chunk = chunks.at(k);
        run.reporter.log("info", fmt::format("正在处理 {}/{} 批次，本批 {} 个文件", k, chunks.count(), chunk.size()));
        auto moves = moves_into(chunk, sources, target, typed);
        if (skip) {
            ListedNames chunk_listing;
            moves = filter_existing_names(*this, run, std::move(moves), typed ? chunk_listing : run_listing);
            if (moves.empty()) continue;
        }
        if (auto done = move_batch(run, std::move(moves), ondup, k, chunks.count()); !done) {
            return end_after_failed_chunk(run, kMove, std::move(done.error()), k, chunks.count());
        }
        run.reporter.log("info", fmt::format("批次 {}/{} 处理完成", k, chunks.count()));
        run.reporter.log("info", fmt::format("进度: {}/{}", run.counters.processed(), run.counters.total));
        run.emit_progress(k, chunks.count());
    }
    return close_run(run, kMove, chunks.count());
}

}  // namespace vextral::batch
