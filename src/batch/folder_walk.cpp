/*
 * Lists folders and gathers the folder trees a run works in. expand_target_folders goes through
 * the targets in order and, for a recursive run, hands each to collect_folders_below, which drives
 * walk_below with list_walked_folder as its source of entries. One list of folders and one set of
 * seen paths are shared by all targets, so a folder reached twice is taken once.
 */
#include "batch/folder_walk.h"

#include <fmt/format.h>

#include "drive_run/drive_path.h"
#include "drive_run/listing.h"

namespace vextral::batch {

// Both parts must agree: an entry "b" listed in "/a" passes only with the path "/a/b". This keeps
// a walk from being led outside the folder it listed.
bool is_listed_child(std::string_view dir, const file_api::FileItem& entry) {
    return drive_run::is_usable_name(entry.server_filename) && entry.path == drive_run::child_path(dir, entry.server_filename);
}

StepResult<std::vector<file_api::FileItem>> list_walked_folder(AccountRun& run, const std::string& dir,
                                                               std::int32_t page_size, const drive_run::CallSite& site,
                                                               drive_run::PageEnd end) {
    auto entries = drive_run::list_folder(run.drive, site, dir, page_size, end);
    if (!entries) {
        // Copied before the error is moved into reworded, as the new text is built from the old
        // message in the same call.
        const auto why = entries.error().message;
        return std::unexpected(drive_run::reworded(std::move(entries.error()), fmt::format("列出目录 {} 失败: {}", dir, why)));
    }
    return entries;
}

void log_stray_entry(const AccountRun& run, const file_api::FileItem& entry) {
    run.reporter.warning(fmt::format("条目名称或路径无效，已跳过: {}", entry.path));
}

StepResult<void> collect_folders_below(AccountRun& run, const std::string& folder, std::int32_t page_size,
                                       const drive_run::CallSite& site,
                                       const std::function<bool(const file_api::FileItem&)>& leave_out,
                                       std::vector<std::string>& folders, std::unordered_set<std::string>& seen) {
    return walk_below(
        folder, run.token, [&](const std::string& dir) { return list_walked_folder(run, dir, page_size, site); },
        [&](const file_api::FileItem& entry, std::uint32_t) {
            // Answering false also cuts off everything below the folder. A left-out folder is not
            // entered into seen.
            if (entry.isdir != 1 || leave_out(entry)) return false;
            if (!seen.insert(entry.path).second) {
                run.reporter.info(fmt::format("重复目录已跳过: {}", entry.path));
                return false;
            }
            folders.push_back(entry.path);
            return true;
        },
        [&](const file_api::FileItem& entry, const std::string&) {
            // Stray files are passed over silently, as only folders are collected here.
            if (entry.isdir == 1) log_stray_entry(run, entry);
        });
}

StepResult<std::vector<std::string>> expand_target_folders(AccountRun& run, const std::vector<std::string>& targets,
                                                          const TargetExpansion& expansion) {
    auto left_out = [&](const std::string& name, const std::string& path) {
        // Calling an empty std::function throws, so an unset leave_out is tested first.
        return expansion.leave_out && expansion.leave_out(name, path);
    };
    auto entry_left_out = [&](const file_api::FileItem& entry) { return left_out(entry.server_filename, entry.path); };
    std::vector<std::string> folders;
    std::unordered_set<std::string> seen;
    for (const auto& target : targets) {
        if (left_out(std::string(drive_run::last_segment(target)), target)) continue;
        auto dir = drive_run::without_trailing_slashes(target);
        // With targets "/a" and "/a/b" in a recursive run, the walk of "/a" has already taken
        // "/a/b", so the second target is skipped. In the reverse order the walk of "/a" meets
        // "/a/b" as seen and does not enter it again.
        if (!seen.insert(dir).second) {
            run.reporter.info(fmt::format("重复目录已跳过: {}", target));
            continue;
        }
        folders.push_back(dir);
        if (!expansion.recursive) continue;
        run.reporter.info(fmt::format("{}: {}", expansion.walk_line, target));
        auto below = collect_folders_below(run, dir, expansion.page_size, expansion.site, entry_left_out, folders, seen);
        if (!below) return std::unexpected(std::move(below.error()));
    }
    return folders;
}

}  // namespace vextral::batch
