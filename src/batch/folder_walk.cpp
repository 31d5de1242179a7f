#include "batch/folder_walk.h"

#include <fmt/format.h>

#include "drive_run/listing.h"

namespace vextral::batch {

std::string child_path(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool is_usable_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool is_listed_child(std::string_view dir, const file_api::FileItem& entry) {
    return is_usable_name(entry.server_filename) && entry.path == child_path(dir, entry.server_filename);
}

StepResult<std::vector<file_api::FileItem>> list_walked_folder(AccountRun& run, const std::string& dir,
                                                               std::int32_t page_size, const drive_run::CallSite& site,
                                                               drive_run::PageEnd end) {
    auto entries = drive_run::list_folder(run.drive, site, dir, page_size, end);
    if (!entries) {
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
            if (entry.isdir != 1 || leave_out(entry)) return false;
            if (!seen.insert(entry.path).second) {
                run.reporter.info(fmt::format("重复目录已跳过: {}", entry.path));
                return false;
            }
            folders.push_back(entry.path);
            return true;
        },
        [&](const file_api::FileItem& entry, const std::string&) {
            if (entry.isdir == 1) log_stray_entry(run, entry);
        });
}

}  // namespace vextral::batch
