/*
 * Carries out the directory jobs of a run on the drive. process_directories applies the folder
 * renames, loads the targets into one TargetTree and, for a full-sync run, builds a KeepSet;
 * process_jobs then walks the jobs and process_job takes each through its steps. The tree and the
 * counts and records in SyncRun are shared by all jobs, so a step that changes a folder has to
 * drop or refresh what the tree holds of it. An error in a RunResult ends the run, whereas a
 * failure that concerns one file or folder is reported and the work goes on.
 */
#include "baidu_sync/executor/job_processing.h"

#include <fmt/format.h>

#include "baidu_sync/executor/file_renames.h"
#include "baidu_sync/executor/mirror_deletion.h"
#include "baidu_sync/executor/rename_rules.h"
#include "baidu_sync/executor/sync_paths.h"
#include "baidu_sync/executor/target_tree.h"
#include "baidu_sync/executor/transfer.h"
#include "drive_run/overwrite_rule.h"
#include "platform/logging.h"

namespace vextral::baidu_sync::executor {
namespace {

// Limits how many excluded files a job names in the log; the total is still reported in full.
constexpr std::size_t kExclusionLines = 50;

bool has_enabled(const SyncRun& run, RuleType type) {
    return !enabled_rule_indexes(run.rule_engine().rules(), type).empty();
}

// Tests the direct entries of the job's folder against the enabled delete rules and deletes the
// matches. The first matching rule settles an entry, so at most one deletion is sent for it.
// process_job calls this only without a KeepSet, since a full-sync run leaves deletion to the
// mirror step.
[[nodiscard]] RunResult<void> apply_delete_rules(SyncRun& run, const SyncDirJob& job, TargetTree& tree) {
    PhaseTimer timer(run.clock(), run.phases.delete_ms);
    tree.forget(job.target_dir);  // the rules see what the transfer left, also in a folder made just now
    auto listed = tree.folder(job.target_dir, sites::kDeleteRuleList);
    if (!listed) return run_failure(listed.error());
    // This is a copy, so the loop does not depend on the listing the tree holds.
    const auto entries = (*listed)->entries;
    const auto& rules = run.rule_engine().rules();
    for (const auto& entry : entries) {
        const char* kind = entry.isdir ? "目录" : "文件";
        logging::write(logging::Level::Debug, kLogTarget, fmt::format("检查删除: {} (类型: {})", entry.name, kind));
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (!rules[i].enabled || rules[i].rule_type != RuleType::Delete) continue;
            const bool matches = run.rule_engine().matches(i, entry.name, entry.isdir);
            logging::write(logging::Level::Debug, kLogTarget,
                           fmt::format("  规则 {}: pattern='{}', target={}, match_mode={}, matches={}", i, rules[i].pattern,
                                       display_name(rules[i].target), display_name(rules[i].match_mode), matches));
            if (!matches) continue;
            // Whether an entry may be deleted depends on its name and path, not on the rule, so
            // later rules could not change the answer and the rule loop ends here.
            if (!deletable(run, job.target_dir, entry)) break;
            if (run.stopped()) return run_cancelled();
            // One path goes out per call, so an unsettled path or a task failure in the answer can
            // only concern this entry.
            auto deleted = delete_paths(run.drive, sites::kDeleteFile, {child_path(job.target_dir, entry.name)});
            // Lost, or stopped while the drive deleted it: the next run settles it.
            if (deleted ? !deleted->unsettled.empty() : deleted.error().unconfirmed() || deleted.error().drive_task_running) {
                // An uncertain deletion is booked as neither deleted nor failed. If the run was
                // cancelled while waiting it ends here; otherwise the loop goes on with the next
                // entry.
                run.reporter.warning(drive_run::unconfirmed_item_line(fmt::format("删除 {}: {}", kind, entry.name)));
                run.records.add(delete_record(run, job.target_dir, entry, std::string(file_api::kUnconfirmedText), "unconfirmed"));
                ++run.counts.files_unconfirmed;
                if (!deleted && deleted.error().cancelled()) {
                    note_stopped_waiting(run, deleted.error());
                    return run_failure(deleted.error());
                }
            } else if (!deleted || deleted->task_failure) {
                if (!deleted && deleted.error().ends_run()) return run_failure(deleted.error());
                // The reason has two sources: the request itself failed, or it went through and
                // the drive task failed. With a value in `deleted`, the branch condition
                // guarantees that task_failure is set.
                const auto& why = deleted ? *deleted->task_failure : deleted.error();
                run.reporter.error(fmt::format("删除失败: {} ({})", entry.name, why.message));
            } else {
                ++run.counts.files_deleted;
                run.records.add(delete_record(run, job.target_dir, entry));
                run.reporter.warning(fmt::format("删除 {}: {} (规则: {})", kind, entry.name, rules[i].log_label()));
            }
            // The entry has been dealt with, whatever the outcome; without this break a second
            // matching rule would send its deletion again.
            break;
        }
    }
    // The listing read above still names what was just deleted, and a later job may share this
    // target folder.
    tree.forget(job.target_dir);
    return {};
}

// A folder that cannot be made is the folder's failure; a stop or an expired session ends the run.
[[nodiscard]] RunResult<void> create_empty_dir(SyncRun& run, TargetTree& tree, const std::string& path) {
    auto made = tree.ensure_dir(path, sites::kEmptyFolderCheck, sites::kEmptyFolderCreate);
    if (made) {
        run.reporter.success(fmt::format("创建空目录: {}", path));
        return {};
    }
    if (made.error().cancelled() || made.error().session_expired()) return run_failure(made.error());
    run.reporter.error(fmt::format("创建空目录失败: {} - {}", path, made.error().message));
    return {};
}

// Files no enabled exclusion rule names, in job order.
std::vector<const SourceFile*> kept_files(SyncRun& run, const SyncDirJob& job) {
    // The pointers refer to elements of job.files, so that vector must not change while this list,
    // or the list of new files drawn from it, is in use. process_jobs empties it only after
    // process_job has returned.
    std::vector<const SourceFile*> kept;
    const auto& rules = run.rule_engine().rules();
    std::size_t excluded = 0;
    for (const auto& file : job.files) {
        const SyncRule* rule = nullptr;
        // The search ends at the first matching rule, which is the one named in the log.
        for (std::size_t i = 0; i < rules.size() && !rule; ++i) {
            if (rules[i].enabled && rules[i].rule_type == RuleType::Exclude && run.rule_engine().matches(i, file.name, false)) {
                rule = &rules[i];
            }
        }
        if (!rule) {
            kept.push_back(&file);
            continue;
        }
        if (excluded < kExclusionLines) run.reporter.info(fmt::format("排除文件: {} (规则: {})", file.name, rule->log_label()));
        // `excluded` still holds the number before this file. With 53 exclusions, the first 50 are
        // named, the 51st prints this line, the last two print nothing, and the total below says
        // 53.
        if (excluded == kExclusionLines) run.reporter.info("... 更多排除项不再显示");
        ++excluded;
    }
    if (excluded > 0) run.reporter.info(fmt::format("排除了 {} 个文件，剩余 {} 个文件", excluded, kept.size()));
    return kept;
}

// A file without md5 is present when the folder holds one of its name and
// size, under its source name or the name the rename rules give it.
bool is_new_file(const SourceFile& file, const SyncDirJob& job, const TargetTree& tree, const RuleEngine& rules) {
    if (file.md5.empty()) {
        if (tree.holds_file(job.target_dir, file.name, file.size)) return false;
        // Example: "a.txt" of size 10, renamed by a rule to "b.txt", is not new if the folder
        // holds "b.txt" of size 10, but is new if that file has size 11. When the rules leave the
        // name alone, the check above has already answered.
        auto renamed = apply_rename_rules_to_name(file.name, false, rules).name;
        return renamed == file.name || !tree.holds_file(job.target_dir, renamed, file.size);
    }
    // With an md5, content alone decides: a copy under another name still makes the file count as
    // present.
    return tree.copies_below(file.md5, job.target_dir).empty();
}

// Adds the record only; callers raise files_failed themselves. An empty md5 is stored as absent,
// not as an empty text.
void record_failed_transfer(SyncRun& run, const SyncDirJob& job, const SourceFile& file, std::string why) {
    run.records.add(build_file_record(run, {.filename = file.name,
                                            .md5 = file.md5.empty() ? std::nullopt : std::optional(file.md5),
                                            .file_size = file.size,
                                            .source_path = job.source_path(file),
                                            .target_path = job.target_path(file),
                                            .status = "failed",
                                            .error_message = std::move(why),
                                            .operation_type = "transfer"}));
}

// The fresh files that may be saved into the job's folder: transfers
// overwrite, and a file never replaces a folder of its name, so the folder is
// read whole first and a file that meets a folder fails with its path, the
// folder kept as it is. When the folder cannot be read whole, none may go.
[[nodiscard]] RunResult<std::vector<const SourceFile*>> files_clear_of_folders(SyncRun& run, const SyncDirJob& job,
                                                                            TargetTree& tree,
                                                                            const std::vector<const SourceFile*>& fresh) {
    auto held = tree.destination(job.target_dir, sites::kTreeList);
    if (!held) {
        if (held.error().cancelled() || held.error().session_expired()) return run_failure(held.error());
        auto why = fmt::format("无法读取目标目录，为免覆盖同名文件夹未转存: {}", held.error().message);
        run.reporter.error(fmt::format("{} ({})", why, job.target_dir));
        for (const auto* file : fresh) record_failed_transfer(run, job, *file, why);
        run.counts.files_failed += static_cast<std::uint32_t>(fresh.size());
        // An empty list instead of an error lets the job go on to its later steps with nothing to
        // transfer.
        return std::vector<const SourceFile*>{};
    }
    std::vector<const SourceFile*> clear;
    for (const auto* file : fresh) {
        if (drive_run::overwrite_into(*held, file->name, false) != drive_run::Overwrite::KeepOut) {
            clear.push_back(file);
            continue;
        }
        run.reporter.warning(
            fmt::format("{}: {}", drive_run::kFileOntoFolder, child_path(job.target_dir, *held->held_name(file->name))));
        record_failed_transfer(run, job, *file, std::string(drive_run::kFileOntoFolder));
        ++run.counts.files_failed;
    }
    return clear;
}

// Every step counts into the run as the drive confirms it, so what a job did
// is reported also when a later step ends the run; the job's summary line
// shows what the counts grew by.
[[nodiscard]] RunResult<void> process_job(SyncRun& run, SyncDirJob& job, TargetTree& tree, KeepSet* keep, bool& stop_transfers) {
    auto& counts = run.counts;
    // A copy, while `counts` is a reference to the run's totals. If files_new is 12 here and 15 at
    // the end, the summary line reports 3 for this job.
    const auto before = counts;
    const bool renames = has_enabled(run, RuleType::Rename);
    auto kept = kept_files(run, job);
    std::vector<const SourceFile*> fresh;
    {
        // The enclosing block limits the timer's lifetime to the de-duplication.
        PhaseTimer timer(run.clock(), run.phases.md5_dedup_ms);
        for (const auto* file : kept) {
            if (is_new_file(*file, job, tree, run.rule_engine())) fresh.push_back(file);
        }
    }
    // Files the listing refused are failures the user must see.
    for (const auto& name : job.refused_files) {
        run.records.add(build_file_record(run, {.filename = name,
                                                .source_path = job.source_dir,
                                                .status = "failed",
                                                .error_message = "文件名不安全，未转存",
                                                .operation_type = "transfer"}));
        // In a full-sync run one failure is enough for mirror_delete_all to withhold all its
        // deletions, so a single refused name has that effect too.
        ++counts.files_failed;
    }
    run.reporter.info(fmt::format("md5 去重：{} 个文件已存在，{} 个新文件待转存", kept.size() - fresh.size(), fresh.size()));
    if (renames) {
        PhaseTimer timer(run.clock(), run.phases.rename_ms);
        // Takes the kept files rather than the fresh ones, because the copies to rename belong to
        // sources already present. It therefore also runs when nothing is new.
        if (auto renamed = rename_existing_files(run, job, kept, tree); !renamed) return std::unexpected(renamed.error());
    }
    // With nothing new, the target folder is not created here and no transfer is started.
    if (fresh.empty()) {
        counts.files_skipped += static_cast<std::uint32_t>(kept.size());
    } else if (auto made = tree.ensure_dir(job.target_dir, sites::kFolderCheck, sites::kFolderCreate); !made) {
        if (made.error().cancelled()) return run_cancelled();
        run.reporter.error(fmt::format("创建目标目录失败: {} - {}", job.target_dir, made.error().message));
        if (made.error().session_expired()) return run_failure(made.error());
        counts.files_failed += static_cast<std::uint32_t>(fresh.size());
        for (const auto* file : fresh) record_failed_transfer(run, job, *file, made.error().message);
        // The failure stays with this job: its remaining steps and summary line are skipped, and
        // process_jobs moves on to the next one.
        return {};
    } else {
        PhaseTimer timer(run.clock(), run.phases.transfer_ms);
        auto clear = files_clear_of_folders(run, job, tree, fresh);
        if (!clear) return std::unexpected(clear.error());
        auto sent = transfer_files_in_batches(run, job, *clear);
        // The results are added before `end` and `stop` are looked at, so files saved before an
        // abort are still counted.
        counts.files_new += sent.transferred;
        counts.files_failed += sent.failed;
        counts.files_unconfirmed += sent.unconfirmed;
        if (sent.stop) stop_transfers = true;
        if (sent.end) return std::unexpected(*sent.end);
        // `stop` without `end` is no error: this job returns success, and the flag set above makes
        // process_jobs leave the remaining jobs untouched.
        if (sent.stop) return {};
        if (renames) {
            PhaseTimer timer(run.clock(), run.phases.rename_ms);
            // Gets all fresh files, including those held back because of a folder; the set of
            // saved files tells it which may really be renamed.
            auto renamed = rename_new_files(run, job, fresh, {sent.saved.begin(), sent.saved.end()});
            if (!renamed) return std::unexpected(renamed.error());
            for (const auto& name : renamed->final_names) {
                // The KeepSet was built before the transfer and knows the plain rule names but not
                // the numbered ones, such as those with "_1". Without this, mirror deletion could
                // take such a file for one without a source.
                if (keep) keep->keep(child_path(job.target_dir, name));
            }
        }
    }
    if (job.empty_folder) {
        if (auto made = create_empty_dir(run, tree, job.target_dir); !made) return made;
    }
    if (!keep && has_enabled(run, RuleType::Delete)) {
        if (auto deleted = apply_delete_rules(run, job, tree); !deleted) return deleted;
    }
    run.reporter.success(fmt::format("✓ 目录 {} 处理完成: 新增 {} 个，跳过 {} 个，失败 {} 个，删除 {} 个", job.source_dir,
                                counts.files_new - before.files_new, counts.files_skipped - before.files_skipped,
                                counts.files_failed - before.files_failed, counts.files_deleted - before.files_deleted));
    return {};
}

// Runs the jobs in order until one returns an error, the run is stopped, or a transfer asks for no
// more. The last case returns success.
[[nodiscard]] RunResult<void> process_jobs(SyncRun& run, std::vector<SyncDirJob>& jobs, TargetTree& tree, KeepSet* keep) {
    bool stop_transfers = false;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        auto& job = jobs[i];
        if (run.stopped()) return run_cancelled();
        run.reporter.info(fmt::format("[{}/{}] 处理目录: {} ({} 个文件, {} 个空目录)", i + 1, jobs.size(), job.source_dir,
                                 job.files.size(), job.empty_folder ? 1 : 0));
        auto done = process_job(run, job, tree, keep, stop_transfers);
        // Flushed before the result is examined, so the records of a job that ended the run are
        // written out as well.
        run.records.flush();
        job.files.clear();
        // clear() alone keeps the capacity; this asks for the memory back, so finished jobs do not
        // hold their file lists for the rest of the run.
        job.files.shrink_to_fit();
        if (!done) return done;
        if (stop_transfers) return {};
    }
    return {};
}

}  // namespace

// The order matters: renames change the target folders, the tree is loaded from the resulting
// paths, and the KeepSet needs both the loaded tree and the still filled file lists.
RunResult<void> process_directories(SyncRun& run, std::vector<SyncDirJob>& jobs) {
    // Folder renames come first: the tree cache then loads the renamed folders.
    apply_dir_renames(jobs, rename_target_directories(run.reporter, jobs, run.rule_engine(), run.task.target_path));
    TargetTree tree(run);
    run.reporter.info("正在并发加载目标目录结构...");
    std::vector<std::string> dirs;
    dirs.reserve(jobs.size());
    for (const auto& job : jobs) dirs.push_back(job.target_dir);
    // A tree that cannot be read holds no copies for the run, and nothing in it is deleted.
    auto loaded = tree.load_trees(dirs, [&](const std::string& dir, const CallFailure& failure) {
        run.reporter.warning(fmt::format("加载目标目录失败: {} - {}", dir, failure.message));
    });
    if (!loaded) return run_failure(loaded.error());
    run.reporter.info(fmt::format("目标目录缓存完成，共 {} 个文件", tree.distinct_md5()));
    std::optional<KeepSet> keep;
    // Has to come before process_jobs, which empties job.files; built later, the set would lack
    // the names of the source files.
    if (run.task.full_sync) keep = build_keep_set(jobs, tree, run.rule_engine());
    // Set once the tree has loaded, so a run that ends during loading leaves it unset here.
    run.processing_started = true;
    auto transfers = process_jobs(run, jobs, tree, keep ? &*keep : nullptr);
    if (!keep) return transfers;
    // Receives the transfer result because it decides on it: after an error or a stop it deletes
    // nothing and hands the result back.
    return mirror_delete_all(run, jobs, tree, *keep, std::move(transfers));
}

}  // namespace vextral::baidu_sync::executor
