#include "baidu_sync/executor/mirror_deletion.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <openssl/evp.h>

#include "baidu_sync/executor/job_processing.h"
#include "baidu_sync/executor/rename_rules.h"
#include "baidu_sync/executor/source_walk.h"
#include "baidu_sync/target_overlap.h"
#include "drive_run/drive_path.h"
#include "drive_run/same_name.h"
#include "platform/logging.h"

namespace vextral::baidu_sync::executor {

namespace {

constexpr std::string_view kTransfersFailed = "有文件转存失败，本次未执行镜像删除";
constexpr std::string_view kWritesUnconfirmed = "有提交未确认，本次未执行镜像删除";

const char* kind_of(const TargetEntry& entry) { return entry.isdir ? "目录" : "文件"; }

// Whether a listed entry is, or holds, content of the run's sources: such a
// copy stays wherever it lies, even where no source file names it.
bool holds_source_content(const SyncRun& run, const TargetTree& tree, const std::string& dir, const TargetEntry& entry) {
    return entry.isdir ? tree.holds_content_below(drive_run::child_path(dir, entry.name), run.content) : run.content.holds(entry.md5);
}

// Whether the second reading of the source still holds the entry: a file by
// its content where both sides have md5, else by its name (or the name the
// rename rules give it) and size; a folder by its name.
bool held_again(const std::vector<SourceItem>& items, const TargetEntry& entry, const RuleEngine& rules) {
    using drive_run::same_name;
    for (const auto& item : items) {
        if (item.isdir != entry.isdir) continue;
        if (!entry.isdir && !item.md5.empty() && !entry.md5.empty()) {
            if (drive_run::same_md5(item.md5, entry.md5)) return true;
            continue;
        }
        if (!entry.isdir && item.size != entry.size) continue;
        if (same_name(item.name, entry.name)) return true;
        if (same_name(apply_rename_rules_to_name(item.name, item.isdir, rules).name, entry.name)) return true;
    }
    return false;
}

// The folders whose sources fill one target folder, in job order; folders
// whose paths the drive takes for one are one.
std::vector<std::pair<std::string, std::vector<const SyncDirJob*>>> by_target(const std::vector<SyncDirJob>& jobs) {
    std::vector<std::pair<std::string, std::vector<const SyncDirJob*>>> out;
    std::map<std::string, std::size_t> at;
    for (const auto& job : jobs) {
        auto [it, added] = at.try_emplace(drive_run::name_key(job.target_dir), out.size());
        if (added) out.push_back({job.target_dir, {}});
        out[it->second].second.push_back(&job);
    }
    return out;
}

// Why the whole run deletes nothing, found before any deletion.
std::optional<std::string> withheld(const SyncRun& run, const std::vector<SyncDirJob>& jobs) {
    if (run.mirror_withheld) return run.mirror_withheld;
    for (const auto& job : jobs) {
        if (!job.source_complete) {
            return fmt::format("源目录未能完整读取（{}），本次未执行镜像删除", job.source_dir);
        }
    }
    return std::nullopt;
}

// Candidates the second reading leaves: none of the job folders' sources
// holds them now. Empty when a source folder reads empty, which never
// empties a folder: the drive answering nothing is more likely than a
// sharer emptying a folder whose copies are here.
[[nodiscard]] std::expected<std::vector<const TargetEntry*>, CallFailure> confirmed(SyncRun& run, const std::string& dir,
                                                                      const std::vector<const SyncDirJob*>& sources,
                                                                      std::vector<const TargetEntry*> candidates) {
    std::vector<SourceItem> items;
    auto empty_source = [&] {
        run.reporter.warning(fmt::format("源目录为空，未删除目标目录中的文件: {}", dir));
        return std::vector<const TargetEntry*>{};
    };
    for (const auto* job : sources) {
        if (job->listed_nothing) return empty_source();
    }
    for (const auto* job : sources) {
        auto again = read_source_folder_again(run, *job);
        if (!again) return std::unexpected(std::move(again.error()));
        if (again->empty()) return empty_source();
        items.insert(items.end(), std::make_move_iterator(again->begin()), std::make_move_iterator(again->end()));
    }
    std::erase_if(candidates, [&](const TargetEntry* entry) { return held_again(items, *entry, run.rule_engine()); });
    return candidates;
}

// "删除 2 项：1 个文件，1 个目录", naming only the kinds there are.
std::string deletion_count(const std::vector<const TargetEntry*>& entries) {
    auto folders = std::count_if(entries.begin(), entries.end(), [](const TargetEntry* entry) { return entry->isdir; });
    auto files = static_cast<std::ptrdiff_t>(entries.size()) - folders;
    std::vector<std::string> kinds;
    if (files > 0) kinds.push_back(fmt::format("{} 个文件", files));
    if (folders > 0) kinds.push_back(fmt::format("{} 个目录", folders));
    return fmt::format("删除 {} 项：{}", entries.size(), fmt::join(kinds, "，"));
}

// Books `entries` of `dir` as unconfirmed in the store before their deletion
// goes out: whatever ends the run while the drive deletes them, a stop or the
// process itself, the next run finds them and settles them. The records
// spooled so far go first, so the run's records keep their order.
[[nodiscard]] bool book_before_sending(SyncRun& run, const std::string& dir, const std::vector<const TargetEntry*>& entries) {
    if (!run.db) return true;
    if (auto stored = run.records.store(*run.db); !stored) {
        run.reporter.error(fmt::format("写入文件记录失败: {}", stored.error()));
        return false;
    }
    std::vector<SyncFileRecord> pending;
    for (const auto* entry : entries) pending.push_back(delete_record(run, dir, *entry, std::nullopt, "unconfirmed"));
    if (auto inserted = run.db->insert_file_records(pending); !inserted) {
        run.reporter.error(fmt::format("无法记录待删除项，未删除: {}", inserted.error()));
        return false;
    }
    return true;
}

// How each entry of a deletion ended: its record, booked "unconfirmed" in the
// store before sending, takes its status and reason (without a store, the
// record goes to the spool as it is).
void book_outcome(SyncRun& run, const std::string& dir, const TargetEntry& entry, const std::string& status,
                  std::optional<std::string> failure, std::vector<RecordSettlement>& settled) {
    if (!run.db) {
        run.records.add(delete_record(run, dir, entry, std::move(failure), status));
        return;
    }
    // One left unconfirmed keeps that status and gains its reason.
    settled.push_back({run.execution_id, drive_run::child_path(dir, entry.name), "delete", status, std::move(failure)});
}

// Deletes `candidates` of `dir` in requests of kMaxDeletePaths, each path booked
// unconfirmed before it goes out and settled by how its drive task ended.
[[nodiscard]] RunResult<void> delete_entries(SyncRun& run, const std::string& dir, const std::vector<const TargetEntry*>& candidates) {
    run.reporter.warning(fmt::format("镜像模式：源中已不存在，{}", deletion_count(candidates)));
    for (std::size_t from = 0; from < candidates.size(); from += kMaxDeletePaths) {
        if (run.stopped()) return run_cancelled();
        auto to = std::min(candidates.size(), from + kMaxDeletePaths);
        std::vector<const TargetEntry*> entries(candidates.begin() + static_cast<std::ptrdiff_t>(from),
                                                candidates.begin() + static_cast<std::ptrdiff_t>(to));
        if (!book_before_sending(run, dir, entries)) continue;
        std::vector<std::string> paths;
        for (const auto* entry : entries) paths.push_back(drive_run::child_path(dir, entry->name));
        auto done = delete_paths(run.drive, sites::kMirrorDelete, paths);
        // A deletion that may have gone out (lost, aborted in flight, or
        // stopped while its task ran) stays unconfirmed for the next run.
        const bool maybe_done = !done && (done.error().unconfirmed() || done.error().drive_task_running ||
                                          (done.error().cancelled() && done.error().transport));
        const CallFailure* failure = !done ? &done.error() : done->task_failure ? &*done->task_failure : nullptr;
        std::vector<RecordSettlement> settled;
        std::uint32_t unconfirmed = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& entry = *entries[i];
            const auto& path = paths[i];
            const bool unsettled = done && std::find(done->unsettled.begin(), done->unsettled.end(), path) != done->unsettled.end();
            if (!done && done.error().drive_task_running) {
                // The drive had taken the deletion and still works on it.
                ++unconfirmed;
                const auto why = RunFailure::stop(true).text();
                run.reporter.warning(fmt::format("镜像删除未确认 {}: {} ({})", kind_of(entry), path, why));
                book_outcome(run, dir, entry, "unconfirmed", why, settled);
            } else if (maybe_done || unsettled) {
                ++unconfirmed;
                run.reporter.warning(drive_run::unconfirmed_item_line(fmt::format("镜像删除 {}: {}", kind_of(entry), path)));
                book_outcome(run, dir, entry, "unconfirmed", std::string(file_api::kUnconfirmedText), settled);
            } else if (!failure) {
                run.reporter.warning(fmt::format("镜像删除 {}: {}", kind_of(entry), path));
                book_outcome(run, dir, entry, "deleted", std::nullopt, settled);
                ++run.counts.files_deleted;
            } else {
                run.reporter.error(fmt::format("镜像删除失败 {}: {} ({})", kind_of(entry), path, failure->message));
                book_outcome(run, dir, entry, "failed", failure->message, settled);
            }
        }
        if (run.db) {
            if (auto stored = run.db->settle_records(settled, false); !stored) {
                run.reporter.error(fmt::format("写入文件记录失败: {}", stored.error()));
            }
        }
        run.counts.files_unconfirmed += unconfirmed;
        // A failed request, a stop or an expiry ends the run; a failed drive task only its paths.
        if (!done) {
            note_stopped_waiting(run, done.error());
            return run_failure(done.error());
        }
    }
    return {};
}

// One target folder, after every transfer of the run: what it held before
// the run and neither reading of the source accounts for goes.
[[nodiscard]] RunResult<void> mirror_delete(SyncRun& run, const std::string& dir, const std::vector<const SyncDirJob*>& sources,
                      TargetTree& tree, const KeepSet& keep) {
    PhaseTimer timer(run.clock(), run.phases.mirror_sync_ms);
    if (!tree.trusted(dir)) {
        run.reporter.warning(fmt::format("镜像删除已跳过: {}", dir));
        return {};
    }
    auto listed = tree.folder(dir, sites::kMirrorList);
    if (!listed) return run_failure(listed.error());
    const auto& folder = **listed;
    if (!folder.exists) return {};
    if (!folder.complete) {
        run.reporter.warning(fmt::format("镜像删除已跳过: {}", dir));
        return {};
    }
    std::vector<const TargetEntry*> candidates;
    for (const auto& entry : folder.entries) {
        if (!keep.kept(drive_run::child_path(dir, entry.name)) && deletable(run, dir, entry) &&
            !holds_source_content(run, tree, dir, entry)) {
            candidates.push_back(&entry);
        }
    }
    if (candidates.empty()) return {};
    // Read again only where something would go: a run with nothing to delete costs no request more.
    auto gone = confirmed(run, dir, sources, std::move(candidates));
    if (!gone) {
        if (gone.error().cancelled() || gone.error().session_expired()) return run_failure(gone.error());
        run.reporter.warning(fmt::format("镜像删除已跳过: {}（来源复核失败: {}）", dir, gone.error().message));
        return {};
    }
    if (gone->empty()) return {};
    auto deleted = delete_entries(run, dir, *gone);
    tree.forget(dir);
    return deleted;
}

}  // namespace

void KeepSet::keep(std::string_view path) { paths_.insert(drive_run::name_key(drive_run::trim_slashes(path))); }

void KeepSet::keep_with_ancestors(std::string_view path) {
    for (auto p = drive_run::trim_slashes(path); !p.empty(); p = drive_run::parent_path(p)) {
        if (!paths_.insert(drive_run::name_key(p)).second) break;
    }
}

bool KeepSet::kept(std::string_view path) const { return paths_.contains(drive_run::name_key(drive_run::trim_slashes(path))); }

KeepSet build_keep_set(const std::vector<SyncDirJob>& jobs, const TargetTree& tree, const RuleEngine& rules) {
    const bool renames = !enabled_rule_indexes(rules.rules(), RuleType::Rename).empty();
    KeepSet keep;
    // What the run could not read whole may hold copies it never saw.
    for (const auto& dir : tree.incomplete_folders()) keep.keep_with_ancestors(dir);
    for (const auto& job : jobs) {
        keep.keep_with_ancestors(job.target_dir);
        for (const auto& name : job.held_names) keep.keep(drive_run::child_path(job.target_dir, name));
        for (const auto& file : job.files) {
            keep.keep(job.target_path(file));
            if (renames) keep.keep(drive_run::child_path(job.target_dir, apply_rename_rules_to_name(file.name, false, rules).name));
        }
    }
    return keep;
}

RunResult<void> mirror_delete_all(SyncRun& run, const std::vector<SyncDirJob>& jobs, TargetTree& tree, const KeepSet& keep,
                          RunResult<void> transfers) {
    // A copy the run would delete may be the only one left of a file whose new save did not end well.
    if (!transfers || run.stopped() || run.counts.files_failed > 0) {
        run.reporter.warning(std::string(kTransfersFailed));
        return transfers;
    }
    if (run.counts.files_unconfirmed > 0) {
        run.reporter.warning(std::string(kWritesUnconfirmed));
        return transfers;
    }
    if (auto why = withheld(run, jobs)) {
        run.reporter.warning(*why);
        return {};
    }
    for (const auto& [dir, sources] : by_target(jobs)) {
        if (run.stopped()) return run_cancelled();
        if (auto mirrored = mirror_delete(run, dir, sources, tree, keep); !mirrored) return mirrored;
    }
    run.records.flush();
    return {};
}

bool deletable(const SyncRun& run, const std::string& dir, const TargetEntry& entry) {
    auto path = drive_run::child_path(dir, entry.name);
    return drive_run::is_safe_name(entry.name) && drive_run::lies_strictly_below(path, run.task.target_path);
}

SyncFileRecord delete_record(const SyncRun& run, const std::string& dir, const TargetEntry& entry,
                             std::optional<std::string> failure, std::optional<std::string> status) {
    if (!status) status = failure ? "failed" : "deleted";
    return build_file_record(run, {.filename = entry.name,
                                   .target_path = drive_run::child_path(dir, entry.name),
                                   .status = std::move(*status),
                                   .error_message = std::move(failure),
                                   .is_directory = entry.isdir,
                                   .operation_type = "delete"});
}

namespace {

std::string sha256_hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// The other tasks whose targets this task's mirror deletion would reach, or
// that would reach this task's target; their names, or the failed lookup.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> overlapping_tasks(const BaiduSyncTask& task, BaiduSyncDb& db) {
    auto tasks = db.list_tasks(std::nullopt);
    if (!tasks) return std::unexpected(tasks.error());
    std::vector<std::string> names;
    for (const auto& other : *tasks) {
        if (other.id == task.id || other.account_uk != task.account_uk) continue;
        if (!task.full_sync && !other.full_sync) continue;
        if (targets_overlap(task.target_path, other.target_path)) names.push_back(fmt::format("「{}」", other.name));
    }
    return names;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : "、") + part;
    return out;
}

}  // namespace

std::string source_key(const BaiduSyncTask& task) {
    // Lengths first, so no two different field lists give one text.
    std::string text;
    for (const auto& field : {std::to_string(task.account_uk), task.sync_type, task.source_config,
                              task.source_selected_dirs, task.target_path}) {
        text += fmt::format("{}:{};", field.size(), field);
    }
    return sha256_hex(text);
}

void guard_mirror(SyncRun& run, BaiduSyncDb& db) {
    const auto& task = run.task;
    if (!task.full_sync) return;
    auto overlapping = overlapping_tasks(task, db);
    if (!overlapping) {
        logging::warn(kLogTarget, "读取同步任务失败: {}", overlapping.error());
        run.mirror_withheld = "无法检查目标目录是否与其他同步任务重叠，本次未执行镜像删除";
        return;
    }
    if (!overlapping->empty()) {
        run.mirror_withheld = fmt::format("同步任务「{}」与{}的目标目录重叠，本次未执行镜像删除", task.name, joined(*overlapping));
        return;
    }
    auto known = db.last_source_key(task.id);
    if (!known) {
        logging::warn(kLogTarget, "读取同步来源记录失败: {}", known.error());
        run.mirror_withheld = std::string(kSourceChanged);
        return;
    }
    // No key after earlier runs: they ran before sources were remembered, so whether it changed is unknown.
    const bool changed = *known ? **known != source_key(task) : task.total_runs > 0;
    if (changed) run.mirror_withheld = std::string(kSourceChanged);
}

void remember_source(const SyncRun& run, BaiduSyncDb& db, const std::vector<SyncDirJob>& jobs) {
    if (!std::all_of(jobs.begin(), jobs.end(), [](const SyncDirJob& job) { return job.source_complete; })) return;
    if (auto stored = db.set_last_source_key(run.task.id, source_key(run.task)); !stored) {
        logging::warn(kLogTarget, "保存同步来源记录失败: {}", stored.error());
    }
}

}  // namespace vextral::baidu_sync::executor
