#include <algorithm>
#include <map>
#include <set>
#include <span>

#include <fmt/format.h>

#include "batch/executor/batch_executor.h"
#include "batch/executor/drive_paths.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::batch::executor";

using file_api::FileItem;
using file_api::MoveFileItem;
using NameSet = std::set<std::string>;

std::optional<std::string> ondup_for(const std::string& conflict_action) {
    if (conflict_action == "overwrite" || conflict_action == "newcopy") return conflict_action;
    return std::nullopt;
}

std::vector<MoveFileItem> build_move_items(std::span<const FileItem> items, const std::string& target) {
    std::vector<MoveFileItem> moves;
    for (const auto& item : items) moves.push_back({item.path, target, item.server_filename, std::nullopt});
    return moves;
}

std::vector<MoveFileItem> build_scan_move_items(std::span<const FileItem> items, const std::vector<std::string>& sources,
                                                const std::string& target) {
    std::vector<MoveFileItem> moves;
    for (const auto& item : items) {
        auto destination = scan_destination(item.path, item.server_filename, sources, target);
        moves.push_back({item.path, destination.dest, destination.newname, std::nullopt});
    }
    return moves;
}

// The names in `dir`; empty when it cannot be listed (nothing is skipped then).
NameSet listed_names(const BatchExecutor& executor, BatchRun& run, const std::string& dir) {
    NameSet names;
    if (auto listing = executor.list_folder(run, dir)) {
        for (const auto& entry : *listing) names.insert(entry.server_filename);
    }
    return names;
}

// Drops the items whose name their destination folder already holds, listing
// each distinct destination once.
std::vector<MoveFileItem> filter_existing_names(const BatchExecutor& executor, BatchRun& run,
                                                std::vector<MoveFileItem> items, std::map<std::string, NameSet>& listed) {
    std::vector<MoveFileItem> kept;
    for (auto& item : items) {
        auto it = listed.find(item.dest);
        if (it == listed.end()) it = listed.emplace(item.dest, listed_names(executor, run, item.dest)).first;
        if (it->second.contains(item.newname)) {
            ++run.counters.skipped;
            run.reporter.log("info", fmt::format("跳过已存在: {}", item.newname), item.path);
        } else {
            kept.push_back(std::move(item));
        }
    }
    return kept;
}

void count_items(BatchRun& run, const std::vector<FileItem>& items, std::uint32_t targets) {
    auto n = static_cast<std::uint32_t>(items.size());
    auto dirs = static_cast<std::uint32_t>(std::count_if(items.begin(), items.end(), [](const FileItem& item) { return item.isdir == 1; }));
    run.counters = {n * targets, (n - dirs) * targets, dirs * targets, 0, 0, 0};
}

// Collects the sources with the run's log lines. A failure has been logged and
// ends the run; an empty result has been logged with `nothing_done` and the
// run ends as a success.
RunResult<std::vector<FileItem>> collect_sources(const BatchExecutor& executor, BatchRun& run,
                                                 const std::vector<std::string>& sources, const BatchOptions& options,
                                                 std::string_view nothing_done) {
    run.reporter.log("info", "正在收集源文件...");
    auto items = executor.collect_files(run, sources, options);
    if (!items) {
        auto message = fmt::format("收集源文件失败: {}", items.error());
        run.reporter.log("error", message);
        run.reporter.log("error", "任务已终止");
        return std::unexpected(message);
    }
    run.reporter.log("info", fmt::format("收集完成，共 {} 个文件/目录", items->size()));
    if (items->empty()) {
        run.reporter.log("warning", "没有需要处理的文件");
        run.reporter.log("success", std::string(nothing_done));
    }
    return items;
}

}  // namespace

RunResult<void> BatchExecutor::execute_batch_copy(const platform::Window& window, const std::string& task_id,
                                                  const DriveAccount& account, const CopyRequest& request,
                                                  const runtime::CancellationToken& token) const {
    auto run = start_run(window, task_id, account, token);
    if (parts_.history_db) (void)parts_.history_db->clear_logs("batch", task_id);
    const auto& sources = request.source_paths;
    const auto& targets = request.target_dirs;
    run.reporter.log("info", fmt::format("开始批量复制，源文件数: {}, 目标目录数: {}", sources.size(), targets.size()));
    logging::info(kTarget, "批量复制任务 {}: 源文件数={}, 目标目录数={}", task_id, sources.size(), targets.size());
    auto items = collect_sources(*this, run, sources, request.options, "批量复制完成（无文件）");
    if (!items) return std::unexpected(items.error());
    if (items->empty()) return {};
    const auto batch_size = static_cast<std::size_t>(run.config.batch_size);
    const auto total_batches = static_cast<std::uint32_t>(chunk_count(items->size(), batch_size));
    count_items(run, *items, static_cast<std::uint32_t>(targets.size()));
    const auto ondup = ondup_for(request.conflict_action);
    const bool skip = request.conflict_action == "skip";
    const bool typed = request.options.file_types.has_value();

    for (std::uint32_t k = 1; k <= total_batches; ++k) {
        if (run.token.is_cancelled()) {
            logging::warn(kTarget, "批量复制任务 {} 已取消", task_id);
            run.reporter.log("warning", "任务已取消");
            return std::unexpected(std::string(kTaskCancelledText));
        }
        std::span<const FileItem> chunk(items->data() + (k - 1) * batch_size,
                                        std::min(batch_size, items->size() - (k - 1) * batch_size));
        for (std::size_t j = 0; j < targets.size(); ++j) {
            const auto& target = targets[j];
            run.reporter.log("info", fmt::format("正在处理 {}/{} 批次 → 目标目录 {}/{}: {}", k, total_batches, j + 1,
                                                 targets.size(), target));
            auto moves = typed ? build_scan_move_items(chunk, sources, target) : build_move_items(chunk, target);
            if (skip) {
                std::map<std::string, NameSet> listed;  // fresh for every chunk and target
                moves = filter_existing_names(*this, run, std::move(moves), listed);
                if (moves.empty()) {
                    run.reporter.log("info", fmt::format("目标目录 {} 中所有文件已存在，跳过", target));
                    run.progress(k, total_batches);
                    continue;
                }
            }
            if (auto done = copy_batch(run, std::move(moves), ondup, k, total_batches); !done) {
                run.reporter.log("error", fmt::format("批次处理失败: {}", done.error()));
                run.reporter.log("error", "任务已终止");
                run.progress(k, total_batches);
                return done;
            }
            run.reporter.log("info", fmt::format("批次 {}/{} → {} 处理完成", k, total_batches, target));
            run.progress(k, total_batches);
        }
        run.reporter.log("info", fmt::format("进度: {}/{}", run.counters.processed(), run.counters.total));
    }
    run.reporter.log("success", "批量复制完成");
    run.progress(total_batches, total_batches);
    logging::info(kTarget, "批量复制任务 {}: 完成", task_id);
    return {};
}

RunResult<void> BatchExecutor::execute_batch_move(const platform::Window& window, const std::string& task_id,
                                                  const DriveAccount& account, const MoveRequest& request,
                                                  const runtime::CancellationToken& token) const {
    auto run = start_run(window, task_id, account, token);
    if (parts_.history_db) (void)parts_.history_db->clear_logs("batch", task_id);
    const auto& sources = request.source_paths;
    const auto& target = request.target_dir;
    run.reporter.log("info", fmt::format("开始批量移动，源文件数: {}, 目标目录: {}", sources.size(), target));
    logging::info(kTarget, "批量移动任务 {}: 源文件数={}, 目标目录={}", task_id, sources.size(), target);
    auto items = collect_sources(*this, run, sources, request.options, "批量移动完成（无文件）");
    if (!items) return std::unexpected(items.error());
    if (items->empty()) return {};
    const auto batch_size = static_cast<std::size_t>(run.config.batch_size);
    const auto total_batches = static_cast<std::uint32_t>(chunk_count(items->size(), batch_size));
    count_items(run, *items, 1);
    const auto ondup = ondup_for(request.conflict_action);
    const bool skip = request.conflict_action == "skip";
    const bool typed = request.options.file_types.has_value();
    // Untyped items all go into the target: its names are read once per run.
    // Typed items go into sub-folders of their own, read afresh per chunk.
    std::map<std::string, NameSet> run_listing;
    if (skip && !typed) run_listing.emplace(target, listed_names(*this, run, target));

    for (std::uint32_t k = 1; k <= total_batches; ++k) {
        if (run.token.is_cancelled()) {
            logging::warn(kTarget, "批量移动任务 {} 已取消", task_id);
            run.reporter.log("warning", "任务已取消");
            return std::unexpected(std::string(kTaskCancelledText));
        }
        std::span<const FileItem> chunk(items->data() + (k - 1) * batch_size,
                                        std::min(batch_size, items->size() - (k - 1) * batch_size));
        run.reporter.log("info", fmt::format("正在处理 {}/{} 批次，本批 {} 个文件", k, total_batches, chunk.size()));
        auto moves = typed ? build_scan_move_items(chunk, sources, target) : build_move_items(chunk, target);
        if (skip) {
            std::map<std::string, NameSet> chunk_listing;
            moves = filter_existing_names(*this, run, std::move(moves), typed ? chunk_listing : run_listing);
            if (moves.empty()) continue;
        }
        if (auto done = move_batch(run, std::move(moves), ondup, k, total_batches); !done) {
            run.reporter.log("error", fmt::format("批次处理失败: {}", done.error()));
            run.reporter.log("error", "任务已终止");
            run.progress(k, total_batches);
            return done;
        }
        run.reporter.log("info", fmt::format("批次 {}/{} 处理完成", k, total_batches));
        run.reporter.log("info", fmt::format("进度: {}/{}", run.counters.processed(), items->size()));
        run.progress(k, total_batches);
    }
    run.reporter.log("success", "批量移动完成");
    run.progress(total_batches, total_batches);
    logging::info(kTarget, "批量移动任务 {}: 完成", task_id);
    return {};
}

}  // namespace vextral::batch
