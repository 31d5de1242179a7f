#include <fmt/format.h>

#include "batch/executor/batch_executor.h"
#include "batch/executor/drive_paths.h"
#include "file_api/errno_message.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::batch::executor";
constexpr std::int32_t kPageSize = 100;
// A drive that keeps answering full pages must not keep a task listing for ever.
constexpr std::int32_t kMaxPages = 10'000;

using file_api::FileItem;
using file_api::FileListResponse;

std::unexpected<std::string> session_expired(BatchRun& run) {
    emit_session_expired(run.reporter.window);
    return std::unexpected(std::string(kSessionExpiredText));
}

std::string errno_text(std::int32_t code) { return fmt::format("errno={} ({})", code, file_api::errno_message(code)); }

// The retry rule repeats what may pass (rate limits, time-outs, the network);
// any other errno comes back as the answer, for the caller to word.
pacing::ErrnoAction classify_listing(const FileListResponse& listing) {
    auto action = pacing::classify_errno(listing.errno_code);
    return action.kind == pacing::ErrnoAction::Kind::Fail ? pacing::ErrnoAction::success() : action;
}

bool same_entries(const std::vector<FileItem>& a, const std::vector<FileItem>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const FileItem& x, const FileItem& y) {
               return x.fs_id == y.fs_id && x.path == y.path;
           });
}

}  // namespace

RunResult<FileListResponse> BatchExecutor::list_page(BatchRun& run, const std::string& dir, std::int32_t page) const {
    pacing::PacedCall call{*parts_.rate_limiter, run.list_key, "查询文件列表", 3,
                           [&run](std::string_view level, std::string_view message) {
                               run.reporter.log(std::string(level), std::string(message));
                           },
                           run.token};
    auto listing = pacing::retry_with_rate_limit(
        call, [&] { return run.client.list_files(run.account.bduss, run.account.stoken, dir, page, kPageSize); },
        classify_listing);
    if (listing) return std::move(*listing);
    const auto& error = listing.error();
    using Kind = pacing::RetryError::Kind;
    if (error.kind == Kind::Cancelled || run.token.is_cancelled()) return std::unexpected(std::string(kTaskCancelledText));
    if (error.kind == Kind::SessionExpired) return std::unexpected(std::string(kSessionExpiredText));
    return std::unexpected(error.message);
}

// Pages on until a short page. A page that fails, a drive that hands the same
// page again, or a folder of more than kMaxPages pages ends the listing with
// an error, so that a partial folder never passes for a whole one.
RunResult<void> BatchExecutor::for_each_page(BatchRun& run, const std::string& dir,
                                             const std::function<bool(std::vector<FileItem>&)>& on_page) const {
    std::vector<FileItem> previous;
    for (std::int32_t page = 1;; ++page) {
        if (page > kMaxPages) return std::unexpected(fmt::format("超过 {} 页，已停止列出", kMaxPages));
        auto listing = list_page(run, dir, page);
        if (!listing) return std::unexpected(listing.error());
        if (listing->errno_code != 0) return std::unexpected(errno_text(listing->errno_code));
        if (page > 1 && !listing->list.empty() && same_entries(listing->list, previous)) {
            return std::unexpected(fmt::format("第 {} 页与上一页相同，已停止列出", page));
        }
        bool full = listing->list.size() >= static_cast<std::size_t>(kPageSize);
        previous = listing->list;
        if (!on_page(listing->list) || !full) return {};
    }
}

RunResult<std::vector<FileItem>> BatchExecutor::list_folder(BatchRun& run, const std::string& dir) const {
    std::vector<FileItem> entries;
    auto listed = for_each_page(run, dir, [&](std::vector<FileItem>& page) {
        for (auto& item : page) entries.push_back(std::move(item));
        return true;
    });
    if (!listed) return std::unexpected(listed.error());
    return entries;
}

RunResult<std::optional<FileItem>> BatchExecutor::get_file_info(BatchRun& run, const std::string& path) const {
    std::optional<FileItem> found;
    auto listed = for_each_page(run, parent_folder(path), [&](std::vector<FileItem>& page) {
        for (auto& item : page) {
            if (item.path == path) {
                found = std::move(item);
                return false;
            }
        }
        return true;
    });
    if (!listed) {
        if (listed.error() == kSessionExpiredText) return session_expired(run);
        if (listed.error() == kTaskCancelledText) return std::unexpected(listed.error());
        // Not a silent "not found": the user sees why the source was left out.
        run.reporter.log("error", fmt::format("获取文件信息失败: {} - {}", path, listed.error()), path);
        return std::optional<FileItem>();
    }
    if (!found) run.reporter.log("error", fmt::format("未找到源文件: {}", path), path);
    return found;
}

RunResult<std::vector<FileItem>> BatchExecutor::collect_files(BatchRun& run, const std::vector<std::string>& sources,
                                                              const BatchOptions& options) const {
    std::vector<FileItem> found;
    for (const auto& source : sources) {
        run.reporter.log("info", fmt::format("正在收集: {}", source), source);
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
            found.push_back(std::move(**item));
        }
        run.reporter.log("info", fmt::format("收集完成: {} (当前共 {} 项)", source, found.size()), source);
    }
    return found;
}

namespace {

// Lists one folder of a scan with its lines; nullopt when its entries are
// skipped, and then the folder counts as a failed listing of the run.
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
        ++run.failed_listings;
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
    const bool is_dir = item.isdir == 1;
    if (options.target_type == "dirs_only" && !is_dir) return {};
    if (!(options.target_type == "files_only" && is_dir)) found.push_back(item);
    if (!is_dir) return {};
    return scan_below(*this, run, item,
                      [&](const FileItem& child) { return scan_rename_targets(run, child, options, found); });
}

}  // namespace vextral::batch
