#pragma once
// The walks of the bulk-share and advertisement runs: depth first, each folder
// before what lies below it, in listing order (newest first), with their state
// on the heap so that no depth of folders can exhaust the stack. A walk only
// ever uses entries that are what the listing says: children of the folder
// listed, with a usable name.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "batch/account_run.h"
#include "drive_run/call_site.h"
#include "drive_run/listing.h"
#include "file_api/file_records.h"

namespace vextral::batch {

// True when `entry`, listed in `dir`, is the child it claims to be: a usable
// name and the path of `dir` joined with that name.
bool is_listed_child(std::string_view dir, const file_api::FileItem& entry);

// Walks everything below `root`. `list(dir)` answers a folder's entries;
// `visit(entry, depth)` sees each usable entry (depth 0 for the entries of
// `root`) and answers whether to descend into it, which only a folder can be;
// `stray(entry, dir)` sees each entry that is not the child it claims to be,
// which is neither visited nor descended into. The token is looked at before
// each entry; the first failing listing ends the walk with its error.
template <typename List, typename Visit, typename Stray>
[[nodiscard]] StepResult<void> walk_below(const std::string& root, const runtime::CancellationToken& token, List&& list,
                            Visit&& visit, Stray&& stray) {
    struct Frame {
        std::string dir;
        std::vector<file_api::FileItem> entries;
        std::size_t next = 0;
        std::uint32_t depth = 0;
    };
    std::vector<Frame> stack;
    auto open = [&](std::string dir, std::uint32_t depth) -> StepResult<void> {
        StepResult<std::vector<file_api::FileItem>> entries = list(dir);
        if (!entries) return std::unexpected(std::move(entries.error()));
        stack.push_back({std::move(dir), std::move(*entries), 0, depth});
        return {};
    };
    if (auto opened = open(root, 0); !opened) return opened;
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        if (token.is_cancelled()) return std::unexpected(CallFailure::stop());
        auto entry = std::move(top.entries[top.next++]);
        const auto depth = top.depth;
        if (!is_listed_child(top.dir, entry)) {
            stray(entry, top.dir);
            continue;
        }
        bool descend = visit(std::as_const(entry), depth);
        if (descend && entry.isdir == 1) {
            if (auto opened = open(std::move(entry.path), depth + 1); !opened) return opened;
        }
    }
    return {};
}

// The listing of one folder of a walk: every page to `end`, each a call of
// `site`; a failure of its own reads "列出目录 {dir} 失败: {why}".
[[nodiscard]] StepResult<std::vector<file_api::FileItem>> list_walked_folder(AccountRun& run, const std::string& dir,
                                                               std::int32_t page_size, const drive_run::CallSite& site,
                                                               drive_run::PageEnd end = drive_run::PageEnd::ShortPage);

// The warning line of an entry that is not the child it claims to be.
void log_stray_entry(const AccountRun& run, const file_api::FileItem& entry);

// Appends every folder below `folder` to `folders`, each before its own
// sub-folders, newest first, listing `page_size` entries a request with `site`. A folder for which `leave_out` answers true is neither taken nor
// walked; one already in `seen` is named ("重复目录已跳过: {}") and not walked
// again.
[[nodiscard]] StepResult<void> collect_folders_below(AccountRun& run, const std::string& folder, std::int32_t page_size,
                                       const drive_run::CallSite& site,
                                       const std::function<bool(const file_api::FileItem&)>& leave_out,
                                       std::vector<std::string>& folders, std::unordered_set<std::string>& seen);

// How a run takes its target folders.
struct TargetExpansion {
    bool recursive = false;       // each target followed by the folders below it
    std::string_view walk_line;   // said before a target's walk: "{walk_line}: {target}"
    std::int32_t page_size = 0;   // entries a listing request below a target
    drive_run::CallSite site;     // of those listings
    // A target or a folder below one, by its name and path, that is neither
    // taken nor walked; none: every folder is taken.
    std::function<bool(const std::string& name, const std::string& path)> leave_out;
};

// The folders a run works in, in order: each of `targets` once, without
// trailing slashes (a repeat is named, "重复目录已跳过: {}", and skipped),
// and after each, when `expansion.recursive`, the folders below it as
// collect_folders_below finds them.
[[nodiscard]] StepResult<std::vector<std::string>> expand_target_folders(AccountRun& run,
                                                                         const std::vector<std::string>& targets,
                                                                         const TargetExpansion& expansion);

}  // namespace vextral::batch
