#include <fmt/format.h>

#include "batch/executor/batch_executor.h"
#include "batch/executor/drive_paths.h"
#include "file_api/errno_message.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::batch::executor";
constexpr std::int32_t kPageSize = 100;
constexpr std::int32_t kSessionExpiredErrno = -6;

using file_api::FileItem;

std::unexpected<std::string> session_expired(BatchRun& run) {
    emit_session_expired(run.reporter.window);
    return std::unexpected(std::string(kSessionExpiredText));
}

// A listing cut off by a stop is the stop, not a failure of the folder.
bool stopped(const BatchRun& run) { return run.token.is_cancelled(); }

std::string errno_text(std::int32_t code) { return fmt::format("errno={} ({})", code, file_api::errno_message(code)); }

}  // namespace

// A listing that fails on any page is an error, so that a partial folder never
// passes for a whole one. An expired session and a stop give their own texts;
// the caller decides whether the session event goes out.
RunResult<std::vector<FileItem>> BatchExecutor::list_folder(BatchRun& run, const std::string& dir) const {
    std::vector<FileItem> entries;
    for (std::int32_t page = 1;; ++page) {
        auto listing = run.client.list_files(run.account.bduss, run.account.stoken, dir, page, kPageSize);
        if (!listing && stopped(run)) return std::unexpected(std::string(kTaskCancelledText));
        if (!listing) return std::unexpected(listing.error().message);
        if (listing->errno_code == kSessionExpiredErrno) return std::unexpected(std::string(kSessionExpiredText));
        if (listing->errno_code != 0) return std::unexpected(errno_text(listing->errno_code));
        auto count = listing->list.size();
        for (auto& item : listing->list) entries.push_back(std::move(item));
        if (count < static_cast<std::size_t>(kPageSize)) return entries;
    }
}

RunResult<std::optional<FileItem>> BatchExecutor::get_file_info(BatchRun& run, const std::string& path) const {
    auto parent = parent_folder(path);
    std::vector<FileItem> entries;
    for (std::int32_t page = 1;; ++page) {
        auto listing = run.client.list_files(run.account.bduss, run.account.stoken, parent, page, kPageSize);
        if (!listing && stopped(run)) return std::unexpected(std::string(kTaskCancelledText));
        if (!listing) return std::unexpected(fmt::format("获取文件信息失败: {}", listing.error().message));
        if (listing->errno_code == kSessionExpiredErrno) return session_expired(run);
        if (listing->errno_code != 0) {
            // Not a silent "not found": the user sees why the source was left out.
            run.reporter.log("error", fmt::format("获取文件信息失败: {} - {}", path, errno_text(listing->errno_code)), path);
            return std::optional<FileItem>();
        }
        for (auto& item : listing->list) {
            if (item.path == path) return std::optional(std::move(item));
        }
        if (listing->list.size() < static_cast<std::size_t>(kPageSize)) return std::optional<FileItem>();
    }
}

RunResult<std::vector<FileItem>> BatchExecutor::collect_files(BatchRun& run, const std::vector<std::string>& sources,
                                                              const BatchOptions& options) const {
    std::vector<FileItem> found;
    for (const auto& source : sources) {
        run.reporter.log("info", fmt::format("正在收集: {}", source), source);
        auto item = get_file_info(run, source);
        if (!item) return std::unexpected(item.error());
        if (!*item) continue;
        if (options.file_types) {
            if (auto scanned = scan_matching_files(run, **item, options, found); !scanned) {
                return std::unexpected(scanned.error());
            }
        } else {
            found.push_back(std::move(**item));
        }
        run.reporter.log("info", fmt::format("收集完成: {} (当前共 {} 项)", source, found.size()), source);
    }
    return found;
}

namespace {

// Lists one folder of a scan with its lines; nullopt when its entries are skipped.
template <typename Executor>
RunResult<std::optional<std::vector<FileItem>>> scan_folder(const Executor& executor, BatchRun& run,
                                                            const FileItem& folder) {
    run.reporter.log("info", fmt::format("正在扫描目录: {}", folder.path), folder.path);
    auto listing = executor.list_folder(run, folder.path);
    if (!listing) {
        if (listing.error() == kSessionExpiredText) return session_expired(run);
        if (listing.error() == kTaskCancelledText) return std::unexpected(listing.error());
        logging::error(kTarget, "列出目录失败: {} - {}", folder.path, listing.error());
        run.reporter.log("error", fmt::format("扫描目录失败: {} - {}", folder.path, listing.error()), folder.path);
        return std::optional<std::vector<FileItem>>();
    }
    run.reporter.log("info", fmt::format("目录 {} 包含 {} 个子项", folder.path, listing->size()), folder.path);
    return std::optional(std::move(*listing));
}

// Scans every entry of `folder` with `scan_entry`, each to its full depth
// before the next; a folder that cannot be listed has been logged and skipped.
template <typename Executor, typename ScanEntry>
RunResult<void> scan_below(const Executor& executor, BatchRun& run, const FileItem& folder, ScanEntry scan_entry) {
    auto listing = scan_folder(executor, run, folder);
    if (!listing) return std::unexpected(listing.error());
    if (!*listing) return {};
    for (const auto& child : **listing) {
        if (auto scanned = scan_entry(child); !scanned) return scanned;
    }
    return {};
}

}  // namespace

RunResult<void> BatchExecutor::scan_matching_files(BatchRun& run, const FileItem& item, const BatchOptions& options,
                                                   std::vector<FileItem>& found) const {
    if (item.isdir == 0) {
        if (options.file_types && matches_file_types(item.server_filename, *options.file_types)) found.push_back(item);
        return {};
    }
    return scan_below(*this, run, item,
                      [&](const FileItem& child) { return scan_matching_files(run, child, options, found); });
}

RunResult<void> BatchExecutor::scan_rename_targets(BatchRun& run, const FileItem& item, const BatchOptions& options,
                                                   std::vector<FileItem>& found) const {
    bool is_dir = item.isdir == 1;
    if (options.target_type == "dirs_only" && !is_dir) return {};
    if (!(options.target_type == "files_only" && is_dir)) found.push_back(item);
    if (!is_dir) return {};
    return scan_below(*this, run, item,
                      [&](const FileItem& child) { return scan_rename_targets(run, child, options, found); });
}

}  // namespace vextral::batch
