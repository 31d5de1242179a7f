#include "baidu_sync/executor/file_renames.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "baidu_sync/executor/rename_rules.h"
#include "drive_run/drive_path.h"
#include "drive_run/listing.h"
#include "drive_run/lost_answer.h"
#include "platform/logging.h"

namespace vextral::baidu_sync::executor {
namespace {

constexpr std::string_view kUnsafeRename = "重命名结果不是安全的文件名，未发送";
constexpr std::string_view kNotSaved = "文件未转存，未重命名";
constexpr std::int32_t kCheckPageSize = 1000;

// The guarded rename: a stop before it sends nothing, and nothing is sent
// that would leave the job's folder or that the drive could not take.
[[nodiscard]] std::expected<void, CallFailure> send_rename(SyncRun& run, const SyncDirJob& job, const std::string& path,
                                             const std::string& new_name) {
    if (run.stopped()) return std::unexpected(CallFailure::stop());
    if (!is_sendable_rename(new_name) || drive_run::parent_path(path) != drive_run::trim_slashes(job.target_dir) ||
        !drive_run::lies_strictly_below(path, run.task.target_path)) {
        return std::unexpected(CallFailure::because(std::string(kUnsafeRename)));
    }
    return rename_with_retry(run, path, new_name);
}

struct RenameLine {
    std::string old_name, new_name, label;
    SyncFileRecord record;
};

// Logs, records and counts one attempt; a stop (nothing sent) or an expired session ends the run.
[[nodiscard]] RunResult<void> finish_rename(SyncRun& run, RenameLine line, const std::expected<void, CallFailure>& sent,
                      std::string_view system_line, std::uint32_t& renamed) {
    // A stop before the rename went out: nothing to book.
    if (!sent && sent.error().cancelled() && !sent.error().drive_task_running) return run_cancelled();
    if (sent) {
        ++renamed;
        ++run.counts.files_renamed;
        run.reporter.success(fmt::format("重命名: {} → {} ({})", line.old_name, line.new_name, line.label));
        line.record.status = "success";
    } else if (sent.error().unconfirmed() || sent.error().drive_task_running) {
        note_stopped_waiting(run, sent.error());
        ++run.counts.files_unconfirmed;
        run.reporter.warning(fmt::format("重命名未确认: {} → {} ({})", line.old_name, line.new_name, sent.error().message));
        line.record.status = "unconfirmed";
        line.record.error_message = sent.error().message;
    } else {
        logging::warn(kLogTarget, "{} -> {}: {}", system_line, line.new_name, sent.error().message);
        run.reporter.error(fmt::format("重命名失败: {} → {} ({})", line.old_name, line.new_name, sent.error().message));
        line.record.status = "failed";
        line.record.error_message = sent.error().message;
    }
    line.record.new_name = line.new_name;
    line.record.operation_type = "rename";
    run.records.add(build_file_record(run, std::move(line.record)));
    if (!sent && sent.error().ends_run()) return run_failure(sent.error());
    return {};
}

struct PresentMatch {
    const SourceFile* file;
    RenamedName expected;
    std::vector<std::string> copies;  // directly in the job's folder
    bool settled = false;             // a copy already bears the name
};

struct PlannedRename {
    const SourceFile* file;
    std::string final_name;
    std::string label;
};

std::vector<PlannedRename> plan_new_renames(SyncRun& run, const std::vector<const SourceFile*>& fresh) {
    struct Group {
        std::string name;
        std::vector<std::pair<const SourceFile*, std::optional<std::string>>> members;
    };
    std::vector<Group> groups;  // in the order their names first come up
    std::unordered_map<std::string, std::size_t> group_of;
    for (const auto* file : fresh) {
        auto renamed = apply_rename_rules_to_name(file->name, false, run.rule_engine());
        if (renamed.name == file->name) continue;
        logging::write(logging::Level::Debug, kLogTarget,
                       fmt::format("文件重命名匹配: {} → {} (规则: {})", file->name, renamed.name,
                                   renamed.rule_label ? fmt::format("Some(\"{}\")", *renamed.rule_label) : "None"));
        auto [at, added] = group_of.try_emplace(renamed.name, groups.size());
        if (added) groups.push_back({renamed.name, {}});
        groups[at->second].members.emplace_back(file, std::move(renamed.rule_label));
    }
    std::vector<PlannedRename> plan;
    for (const auto& group : groups) {
        const auto numbered = group.members.size() > 1;
        if (numbered) {
            run.reporter.warning(fmt::format("检测到 {} 个文件将被重命名为 {}，自动添加序号", group.members.size(), group.name));
        }
        for (std::size_t k = 0; k < group.members.size(); ++k) {
            const auto& [file, label] = group.members[k];
            plan.push_back({file, numbered ? numbered_name(group.name, k + 1) : group.name,
                            label.value_or(std::string(kUnknownRule))});
        }
    }
    return plan;
}

}  // namespace

std::expected<void, CallFailure> rename_with_retry(SyncRun& run, const std::string& path, const std::string& new_name) {
    // A lost answer: the old name gone from its folder means renamed, still
    // there means to send again; a folder that cannot be read leaves it unsure.
    auto state = drive_run::ResendState::Done;
    auto before_resend = [&] {
        auto names = drive_run::folder_names(run.drive, sites::kWriteCheck, drive_run::folder_of(path),
                                             kCheckPageSize);
        state = drive_run::state_by_source(names ? &*names : nullptr, std::string(drive_run::last_name(path)));
        return state == drive_run::ResendState::Resend;
    };
    auto answer = run.drive.write(
        sites::kRename,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) { return client.rename_file(a, path, new_name); },
        before_resend);
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (!*answer) {
        if (state == drive_run::ResendState::Unsure) return std::unexpected(CallFailure::unconfirmed_at(sites::kRename.label));
        return {};
    }
    if ((*answer)->taskid == 0) return {};  // the drive did the work at once
    return drive_task_done(run.drive, (*answer)->taskid);
}

RunResult<std::uint32_t> rename_existing_files(SyncRun& run, const SyncDirJob& job,
                                                                const std::vector<const SourceFile*>& kept,
                                                                const TargetTree& tree) {
    const auto dir = drive_run::trim_slashes(job.target_dir);
    std::uint32_t checked = 0, renamed = 0;
    std::vector<PresentMatch> matches;
    for (const auto* file : kept) {
        if (file->md5.empty()) continue;
        ++checked;
        auto below = tree.copies_below(file->md5, job.target_dir);
        if (below.empty()) continue;
        PresentMatch match{file, apply_rename_rules_to_name(file->name, false, run.rule_engine()), {}};
        for (auto& copy : below) {
            if (drive_run::parent_path(copy) == dir) match.copies.push_back(std::move(copy));
        }
        logging::write(logging::Level::Debug, kLogTarget,
                       fmt::format("MD5匹配文件: 源={}, 现有={}, 期望={}", file->name,
                                   drive_run::last_name(match.copies.empty() ? below.front() : match.copies.front()),
                                   match.expected.name));
        matches.push_back(std::move(match));
    }
    // A copy that already bears its source's name is settled first, so no
    // other source with the same content renames it away.
    std::unordered_set<std::string> claimed;
    for (auto& match : matches) {
        for (const auto& copy : match.copies) {
            if (claimed.contains(copy) || !is_name_or_numbered(drive_run::last_name(copy), match.expected.name)) continue;
            claimed.insert(copy);
            match.settled = true;
            logging::write(logging::Level::Debug, kLogTarget, fmt::format("文件名已符合规则，无需重命名: {}", drive_run::last_name(copy)));
            break;
        }
    }
    for (const auto& match : matches) {
        if (match.settled) continue;
        auto copy = std::find_if(match.copies.begin(), match.copies.end(), [&](const auto& c) { return !claimed.contains(c); });
        if (copy == match.copies.end()) continue;
        claimed.insert(*copy);
        const auto old_name = std::string(drive_run::last_name(*copy));
        auto sent = send_rename(run, job, *copy, match.expected.name);
        auto done = finish_rename(run,
                                  {old_name, match.expected.name,
                                   match.expected.rule_label.value_or(std::string(kUnknownRule)),
                                   {.filename = old_name, .md5 = match.file->md5, .target_path = *copy}},
                                  sent, fmt::format("重命名已存在文件失败: {}", *copy), renamed);
        if (!done) return std::unexpected(done.error());
    }
    if (checked > 0) {
        run.reporter.info(fmt::format("检查重命名: 检查 {} 个文件，MD5匹配 {} 个，重命名 {} 个", checked, matches.size(), renamed));
    }
    return renamed;
}

RunResult<NewFileRenames> rename_new_files(SyncRun& run, const SyncDirJob& job,
                                                            const std::vector<const SourceFile*>& fresh,
                                                            const std::unordered_set<const SourceFile*>& saved) {
    NewFileRenames out;
    for (const auto& planned : plan_new_renames(run, fresh)) {
        const auto& file = *planned.file;
        out.final_names.push_back(planned.final_name);
        const auto path = job.target_path(file);
        // A file the transfer did not save is not there to rename.
        auto sent = saved.contains(&file)
                        ? send_rename(run, job, path, planned.final_name)
                        : std::expected<void, CallFailure>(std::unexpected(CallFailure::because(std::string(kNotSaved))));
        auto done = finish_rename(run, {file.name, planned.final_name, planned.label,
                                        {.filename = file.name,
                                         .md5 = file.md5.empty() ? std::nullopt : std::optional(file.md5),
                                         .file_size = file.size,
                                         .source_path = job.source_path(file),
                                         .target_path = path}},
                                  sent, fmt::format("重命名新转存文件失败: {}", path), out.renamed);
        if (!done) return std::unexpected(done.error());
    }
    if (out.renamed > 0) run.reporter.info(fmt::format("重命名 {} 个新转存文件", out.renamed));
    return out;
}

}  // namespace vextral::baidu_sync::executor
