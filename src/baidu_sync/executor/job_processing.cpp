#include "baidu_sync/executor/job_processing.h"

#include <unordered_set>

#include <fmt/format.h>

#include "baidu_sync/executor/file_renames.h"
#include "baidu_sync/executor/rename_rules.h"
#include "baidu_sync/executor/sync_paths.h"
#include "baidu_sync/executor/target_tree.h"
#include "baidu_sync/executor/transfer.h"
#include "platform/logging.h"

namespace vextral::baidu_sync::executor {
namespace {

constexpr std::size_t kExclusionLines = 50;

bool has_enabled(const SyncRun& run, RuleType type) {
    return !enabled_rule_indexes(run.rule_engine().rules(), type).empty();
}

// Every path the run fills or must leave alone, with ASCII case folded: a
// target folder holds nothing else after a mirror run.
class KeepSet {
public:
    void keep(std::string_view path) { paths_.insert(ascii_lower(trim_slashes(path))); }
    // `path` and every folder above it.
    void keep_with_ancestors(std::string_view path) {
        for (auto p = trim_slashes(path); !p.empty(); p = parent_path(p)) {
            if (!paths_.insert(ascii_lower(p)).second) break;
        }
    }
    bool kept(std::string_view path) const { return paths_.contains(ascii_lower(trim_slashes(path))); }

private:
    std::unordered_set<std::string> paths_;
};

struct JobOutcome {
    std::uint32_t new_files = 0, skipped = 0, failed = 0, deleted = 0;
};

SyncFileRecord delete_record(const SyncRun& run, const std::string& dir, const TargetEntry& entry) {
    return build_file_record(run, {.filename = entry.name,
                                   .target_path = child_path(dir, entry.name),
                                   .status = "deleted",
                                   .operation_type = "delete",
                                   .is_directory = entry.isdir});
}

// Deletion never leaves the job's folder or reaches the task's target itself.
bool deletable(const SyncRun& run, const std::string& dir, const TargetEntry& entry) {
    auto path = child_path(dir, entry.name);
    return is_safe_name(entry.name) && lies_strictly_below(path, run.task.target_path);
}

RunStep mirror_delete(SyncRun& run, const SyncDirJob& job, TargetTree& tree, const KeepSet& keep, JobOutcome& outcome) {
    PhaseTimer timer(run.clock, run.phases.mirror_sync_ms);
    if (!job.source_complete || !tree.trusted(job.target_dir)) {
        run.log.warning(fmt::format("镜像删除已跳过: {}", job.target_dir));
        return {};
    }
    auto listed = tree.folder(job.target_dir);
    if (!listed) return run_failure(listed.error());
    const auto& folder = **listed;
    if (!folder.exists) return {};
    if (!folder.complete) {
        run.log.warning(fmt::format("镜像删除已跳过: {}", job.target_dir));
        return {};
    }
    std::vector<const TargetEntry*> candidates;
    for (const auto& entry : folder.entries) {
        if (!keep.kept(child_path(job.target_dir, entry.name)) && deletable(run, job.target_dir, entry)) {
            candidates.push_back(&entry);
        }
    }
    if (candidates.empty()) return {};
    run.log.info(fmt::format("镜像模式：删除 {} 个源中不存在的文件", candidates.size()));
    for (std::size_t i = 0; i < candidates.size() && i < 10; ++i) run.log.info(fmt::format("  删除: {}", candidates[i]->name));
    if (candidates.size() > 10) run.log.info(fmt::format("  ... 还有 {} 个被删除", candidates.size() - 10));
    for (std::size_t from = 0; from < candidates.size(); from += kMaxDeletePaths) {
        if (run.stopped()) return run_cancelled();
        auto to = std::min(candidates.size(), from + kMaxDeletePaths);
        std::vector<std::string> paths;
        for (auto i = from; i < to; ++i) paths.push_back(child_path(job.target_dir, candidates[i]->name));
        auto deleted = run.drive.delete_paths(CallSite::MirrorDelete, paths);
        if (!deleted) return run_failure(deleted.error());
        for (auto i = from; i < to; ++i) {
            run.records.add(delete_record(run, job.target_dir, *candidates[i]));
            ++outcome.deleted;
        }
    }
    tree.forget(job.target_dir);
    return {};
}

RunStep apply_delete_rules(SyncRun& run, const SyncDirJob& job, TargetTree& tree, JobOutcome& outcome) {
    PhaseTimer timer(run.clock, run.phases.delete_ms);
    tree.forget(job.target_dir);  // the rules see what the transfer left
    auto listed = tree.folder(job.target_dir);
    if (!listed) return run_failure(listed.error());
    const auto entries = (*listed)->entries;
    const auto& rules = run.rule_engine().rules();
    for (const auto& entry : entries) {
        const char* kind = entry.isdir ? "目录" : "文件";
        logging::write(logging::Level::Debug, kLogTarget, fmt::format("检查删除: {} (类型: {})", entry.name, kind));
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (!rules[i].enabled || rules[i].rule_type != RuleType::Delete) continue;
            if (!run.rule_engine().matches(i, entry.name, entry.isdir)) continue;
            if (!deletable(run, job.target_dir, entry)) break;
            if (run.stopped()) return run_cancelled();
            auto deleted = run.drive.delete_paths(CallSite::DeleteFile, {child_path(job.target_dir, entry.name)});
            if (!deleted) {
                if (deleted.error().cancelled() || deleted.error().session_expired()) return run_failure(deleted.error());
                run.log.error(fmt::format("删除失败: {} ({})", entry.name, deleted.error().message));
            } else {
                ++outcome.deleted;
                run.records.add(delete_record(run, job.target_dir, entry));
                run.log.warning(fmt::format("删除 {}: {} (规则: {})", kind, entry.name, rules[i].log_label()));
            }
            break;
        }
    }
    tree.forget(job.target_dir);
    return {};
}

// A folder that cannot be made is the folder's failure; a stop or an expired session ends the run.
RunStep create_empty_dir(SyncRun& run, TargetTree& tree, const std::string& path) {
    auto made = tree.ensure_dir(path, CallSite::EmptyFolderCheck, CallSite::EmptyFolderCreate);
    if (made) {
        run.log.success(fmt::format("创建空目录: {}", path));
        return {};
    }
    if (made.error().cancelled() || made.error().session_expired()) return run_failure(made.error());
    run.log.error(fmt::format("创建空目录失败: {} - {}", path, made.error().message));
    return {};
}

// Files no enabled exclusion rule names, in job order.
std::vector<const SourceFile*> kept_files(SyncRun& run, const SyncDirJob& job) {
    std::vector<const SourceFile*> kept;
    const auto& rules = run.rule_engine().rules();
    std::size_t excluded = 0;
    for (const auto& file : job.files) {
        const SyncRule* rule = nullptr;
        for (std::size_t i = 0; i < rules.size() && !rule; ++i) {
            if (rules[i].enabled && rules[i].rule_type == RuleType::Exclude && run.rule_engine().matches(i, file.name, false)) {
                rule = &rules[i];
            }
        }
        if (!rule) {
            kept.push_back(&file);
            continue;
        }
        if (excluded < kExclusionLines) run.log.info(fmt::format("排除文件: {} (规则: {})", file.name, rule->log_label()));
        if (excluded == kExclusionLines) run.log.info("... 更多排除项不再显示");
        ++excluded;
    }
    if (excluded > 0) run.log.info(fmt::format("排除了 {} 个文件，剩余 {} 个文件", excluded, kept.size()));
    return kept;
}

// The keep set of a mirror run: every job's folder and file with the folders
// above them, empty folders, excluded and age-filtered names, the present
// copies that stood in for source files, with their folders, and the names
// the rename rules give the files (numbered names join as they are planned).
KeepSet build_keep_set(const std::vector<SyncDirJob>& jobs, const TargetTree& tree, const RuleEngine& rules) {
    const bool renames = !enabled_rule_indexes(rules.rules(), RuleType::Rename).empty();
    KeepSet keep;
    // What the run could not read whole may hold copies it never saw.
    for (const auto& dir : tree.incomplete_folders()) keep.keep_with_ancestors(dir);
    for (const auto& job : jobs) {
        keep.keep_with_ancestors(job.target_dir);
        for (const auto& name : job.held_names) keep.keep(child_path(job.target_dir, name));
        for (const auto& file : job.files) {
            keep.keep(job.target_path(file));
            if (renames) keep.keep(child_path(job.target_dir, apply_rename_rules_to_name(file.name, false, rules).name));
            if (file.md5.empty()) continue;
            for (const auto& copy : tree.copies_below(file.md5, job.target_dir)) keep.keep_with_ancestors(copy);
        }
    }
    return keep;
}

RunStep process_job(SyncRun& run, SyncDirJob& job, TargetTree& tree, KeepSet* keep, bool& stop_transfers) {
    JobOutcome outcome;
    const bool renames = has_enabled(run, RuleType::Rename);
    // What the job did counts even when it ends the run.
    auto end_early = [&](RunStep step) {
        run.counts.files_new += outcome.new_files;
        run.counts.files_failed += outcome.failed;
        return step;
    };
    auto kept = kept_files(run, job);
    std::vector<const SourceFile*> fresh;
    {
        PhaseTimer timer(run.clock, run.phases.md5_dedup_ms);
        for (const auto* file : kept) {
            if (file->md5.empty() || tree.copies_below(file->md5, job.target_dir).empty()) fresh.push_back(file);
        }
    }
    // Files the listing refused are failures the user must see.
    for (const auto& name : job.refused_files) {
        run.records.add(build_file_record(run, {.filename = name,
                                                .source_path = job.source_dir,
                                                .status = "failed",
                                                .error_message = "文件名不安全，未转存",
                                                .operation_type = "transfer"}));
        ++outcome.failed;
    }
    run.log.info(fmt::format("md5 去重：{} 个文件已存在，{} 个新文件待转存", kept.size() - fresh.size(), fresh.size()));
    if (renames) {
        PhaseTimer timer(run.clock, run.phases.rename_ms);
        auto renamed = rename_existing_files(run, job, kept, tree);
        if (!renamed) return end_early(std::unexpected(renamed.error()));
        run.counts.files_renamed += *renamed;
    }
    if (fresh.empty()) {
        outcome.skipped = static_cast<std::uint32_t>(kept.size());
    } else if (auto made = tree.ensure_dir(job.target_dir, CallSite::FolderCheck, CallSite::FolderCreate); !made) {
        if (made.error().cancelled()) return run_cancelled();
        run.log.error(fmt::format("创建目标目录失败: {} - {}", job.target_dir, made.error().message));
        if (made.error().session_expired()) return run_failure(made.error());
        run.counts.files_failed += static_cast<std::uint32_t>(fresh.size()) + outcome.failed;
        for (const auto* file : fresh) {
            run.records.add(build_file_record(run, {.filename = file->name,
                                                    .md5 = file->md5.empty() ? std::nullopt : std::optional(file->md5),
                                                    .file_size = file->size,
                                                    .source_path = job.source_path(*file),
                                                    .target_path = job.target_path(*file),
                                                    .status = "failed",
                                                    .error_message = made.error().message,
                                                    .operation_type = "transfer"}));
        }
        return {};
    } else {
        PhaseTimer timer(run.clock, run.phases.transfer_ms);
        auto sent = transfer_files_in_batches(run, job, fresh);
        outcome.new_files = sent.transferred;
        outcome.failed += sent.failed;
        if (sent.stop) stop_transfers = true;
        if (!sent.error.empty() || sent.stop) {
            run.counts.files_new += outcome.new_files;
            run.counts.files_failed += outcome.failed;
            if (!sent.error.empty()) return std::unexpected(sent.error);
            return {};
        }
        if (renames) {
            PhaseTimer timer(run.clock, run.phases.rename_ms);
            auto renamed = rename_new_files(run, job, fresh, {sent.saved.begin(), sent.saved.end()});
            if (!renamed) return end_early(std::unexpected(renamed.error()));
            run.counts.files_renamed += renamed->renamed;
            for (const auto& name : renamed->final_names) {
                if (keep) keep->keep(child_path(job.target_dir, name));
            }
        }
    }
    if (job.empty_folder) {
        if (auto made = create_empty_dir(run, tree, job.target_dir); !made) {
            run.counts.files_new += outcome.new_files;
            run.counts.files_failed += outcome.failed;
            return made;
        }
    }
    if (keep) {
        if (auto mirrored = mirror_delete(run, job, tree, *keep, outcome); !mirrored) {
            run.counts.files_new += outcome.new_files;
            run.counts.files_failed += outcome.failed;
            return mirrored;
        }
    } else if (has_enabled(run, RuleType::Delete)) {
        if (auto deleted = apply_delete_rules(run, job, tree, outcome); !deleted) {
            run.counts.files_new += outcome.new_files;
            run.counts.files_failed += outcome.failed;
            return deleted;
        }
    }
    run.counts.files_new += outcome.new_files;
    run.counts.files_skipped += outcome.skipped;
    run.counts.files_failed += outcome.failed;
    run.counts.files_deleted += outcome.deleted;
    run.log.success(fmt::format("✓ 目录 {} 处理完成: 新增 {} 个，跳过 {} 个，失败 {} 个，删除 {} 个", job.source_dir,
                                outcome.new_files, outcome.skipped, outcome.failed, outcome.deleted));
    return {};
}

}  // namespace

RunStep process_directories(SyncRun& run, std::vector<SyncDirJob>& jobs) {
    // Folder renames come first: the tree cache then loads the renamed folders.
    apply_dir_renames(jobs, rename_target_directories(run.log, jobs, run.rule_engine(), run.task.target_path));
    TargetTree tree(run);
    run.log.info("正在并发加载目标目录结构...");
    std::vector<std::string> dirs;
    dirs.reserve(jobs.size());
    for (const auto& job : jobs) dirs.push_back(job.target_dir);
    // A tree that cannot be read holds no copies for the run, and nothing in it is deleted.
    auto loaded = tree.load_trees(dirs, [&](const std::string& dir, const CallFailure& failure) {
        run.log.warning(fmt::format("加载目标目录失败: {} - {}", dir, failure.message));
    });
    if (!loaded) return run_failure(loaded.error());
    run.log.info(fmt::format("目标目录缓存完成，共 {} 个文件", tree.distinct_md5()));
    std::optional<KeepSet> keep;
    if (run.task.full_sync) keep = build_keep_set(jobs, tree, run.rule_engine());
    run.processing_started = true;
    bool stop_transfers = false;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        auto& job = jobs[i];
        if (run.stopped()) return run_cancelled();
        run.log.info(fmt::format("[{}/{}] 处理目录: {} ({} 个文件, {} 个空目录)", i + 1, jobs.size(), job.source_dir,
                                 job.files.size(), job.empty_folder ? 1 : 0));
        auto done = process_job(run, job, tree, keep ? &*keep : nullptr, stop_transfers);
        run.records.flush();
        job.files.clear();
        job.files.shrink_to_fit();
        if (!done) return done;
        if (stop_transfers) return {};
    }
    return {};
}

}  // namespace vextral::baidu_sync::executor
