/*
 * Turns source paths into the drive entries a run will act on, by reading folder listings page by
 * page. Each source is first looked up with get_file_info; a folder may then be searched depth
 * first, where scan_below lists it and hands each child back to the scan that called it. Results
 * gather in one `found` vector passed down the recursion. Failures split in two: those for which
 * ends_run() holds travel up as errors, the others are reported and the collection goes on without
 * that source or folder.
 */
#include "batch/executor/source_collection.h"

#include <fmt/format.h>

#include "batch/executor/call_sites.h"
#include "batch/executor/drive_paths.h"
#include "drive_run/listing.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::batch::executor";
constexpr std::int32_t kPageSize = 100;

using file_api::FileItem;

}  // namespace

StepResult<std::vector<FileItem>> list_folder(BatchRun& run, const std::string& dir, drive_run::PageEnd end) {
    return drive_run::list_folder(run.drive, sites::kListFolder, dir, kPageSize, end);
}

// The parent folder is paged through until an entry's path equals `path` exactly. A miss is
// reported here but not counted: the caller adds it to run.failed_listings, as collect_files does.
StepResult<std::optional<FileItem>> get_file_info(BatchRun& run, const std::string& path) {
    std::optional<FileItem> found;
    auto listed = drive_run::for_each_folder_page(run.drive, sites::kListFolder, parent_folder(path), kPageSize,
                                                  [&](std::vector<FileItem>& page) {
                                                      for (auto& item : page) {
                                                          if (item.path == path) {
                                                              found = std::move(item);
                                                              // Ends the paging. The entry has just been moved out
                                                              // of the page, so the search must not go on over it.
                                                              return false;
                                                          }
                                                      }
                                                      return true;
                                                  });
    if (!listed) {
        if (listed.error().ends_run()) return std::unexpected(std::move(listed.error()));
        // Not a silent "not found": the user sees why the source was left out.
        run.reporter.error(fmt::format("获取文件信息失败: {} - {}", path, listed.error().message), path);
        return std::optional<FileItem>();
    }
    if (!found) run.reporter.error(fmt::format("未找到源文件: {}", path), path);
    return found;
}

namespace {

// Lists one folder of a scan with its lines; nullopt when its entries are
// skipped, and then the folder counts as a failed listing of the run.
StepResult<std::optional<std::vector<FileItem>>> scan_folder(BatchRun& run, const FileItem& folder) {
    run.reporter.info(fmt::format("正在扫描目录: {}", folder.path), folder.path);
    auto listing = list_folder(run, folder.path);
    if (!listing) {
        if (listing.error().ends_run()) return std::unexpected(std::move(listing.error()));
        const auto& why = listing.error().message;
        logging::error(kTarget, "列出目录失败: {} - {}", folder.path, why);
        run.reporter.error(fmt::format("扫描目录失败: {} - {}", folder.path, why), folder.path);
        // Counted here because scan_below turns the empty result into success, so its callers
        // never learn of the failure.
        ++run.failed_listings;
        return std::optional<std::vector<FileItem>>();
    }
    run.reporter.info(fmt::format("目录 {} 包含 {} 个子项", folder.path, listing->size()), folder.path);
    return std::optional(std::move(*listing));
}

// Scans every entry of `folder` with `scan_entry`, each to its full depth
// before the next; a folder that cannot be listed has been logged and skipped.
template <typename ScanEntry>
StepResult<void> scan_below(BatchRun& run, const FileItem& folder, ScanEntry scan_entry) {
    auto listing = scan_folder(run, folder);
    if (!listing) return std::unexpected(listing.error());
    if (!*listing) return {};
    // `listing` stays alive through the recursion, so `child` can be handed on by reference. An
    // error coming back from a child is one that ends the run, so the remaining siblings are left
    // unscanned.
    for (const auto& child : **listing) {
        if (auto scanned = scan_entry(child); !scanned) return scanned;
    }
    return {};
}

// Every file below `item` whose type is among the options' file types.
StepResult<void> scan_matching_files(BatchRun& run, const FileItem& item, const BatchOptions& options,
                                                   std::vector<FileItem>& found) {
    if (item.isdir == 0) {
        // Without file types nothing would match; collect_files calls this only when they are
        // given. Folders are searched but never added themselves.
        if (options.file_types && matches_file_types(item.server_filename, *options.file_types)) found.push_back(item);
        return {};
    }
    return scan_below(run, item,
                      [&](const FileItem& child) { return scan_matching_files(run, child, options, found); });
}

}  // namespace

StepResult<std::vector<FileItem>> collect_files(BatchRun& run, const std::vector<std::string>& sources,
                                                              const BatchOptions& options) {
    std::vector<FileItem> found;
    for (const auto& source : sources) {
        run.reporter.info(fmt::format("正在收集: {}", source), source);
        auto item = get_file_info(run, source);
        if (!item) return std::unexpected(item.error());
        if (!*item) {
            ++run.failed_listings;
            continue;
        }
        if (options.file_types) {
            if (auto scanned = scan_matching_files(run, **item, options, found); !scanned) {
                return std::unexpected(scanned.error());
            }
        } else {
            // Without file types a folder stays one item and its contents are not listed. The
            // entry can be moved because the line below uses only `source`.
            found.push_back(std::move(**item));
        }
        run.reporter.info(fmt::format("收集完成: {} (当前共 {} 项)", source, found.size()), source);
    }
    return found;
}

StepResult<void> scan_rename_targets(BatchRun& run, const FileItem& item, const BatchOptions& options,
                                                   std::vector<FileItem>& found) {
    const bool is_dir = item.isdir == 1;
    if (options.target_type == "dirs_only" && !is_dir) return {};
    // A folder left out by "files_only" is still searched. For /a holding /a/b holding /a/b/x.txt,
    // "files_only" finds x.txt alone, "dirs_only" finds /a and /a/b, and any other value finds all
    // three. A kept folder is added before it is listed, so it stays a target even when that
    // listing fails.
    if (!(options.target_type == "files_only" && is_dir)) found.push_back(item);
    if (!is_dir) return {};
    return scan_below(run, item,
                      [&](const FileItem& child) { return scan_rename_targets(run, child, options, found); });
}

}  // namespace vextral::batch
