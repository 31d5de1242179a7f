#include "batch/ads/insert_ads_executor.h"

#include <string_view>

#include <fmt/format.h>

#include "batch/ads/keywords.h"
#include "batch/executor/drive_paths.h"
#include "batch/run/drive_task_wait.h"
#include "batch/run/folder_walk.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::batch::insert_ads_executor";
constexpr std::int32_t kLookupPageSize = 1000;
constexpr std::int32_t kSkipListingPageSize = 100;
constexpr std::string_view kDriveFull = "网盘空间不足";
constexpr std::string_view kDriveFullEnd = "网盘空间不足，任务已终止";

std::unexpected<std::string> run_ended(const DriveRun& run, const StepError& error) {
    switch (error.kind) {
        case StepError::Kind::Cancelled:
            logging::warn(kTarget, "插广告任务 {} 已取消", run.reporter.task_id);
            run.reporter.log("warning", std::string(kTaskCancelledText));
            return std::unexpected(std::string(kTaskCancelledText));
        case StepError::Kind::SessionExpired:
            emit_session_expired(run.reporter.window);
            return std::unexpected(std::string(kSessionExpiredText));
        case StepError::Kind::Failed: break;
    }
    return std::unexpected(error.text);
}

// The folder's own name: the text after the last "/" once trailing ones are gone.
std::string folder_name(const std::string& path) {
    auto trimmed = without_trailing_slashes(path);
    auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Logs the exclusion and answers true when a keyword excludes the folder.
bool excluded(const DriveRun& run, const std::string& name, const std::string& path,
              const std::vector<std::string>& keywords) {
    if (!first_keyword_in(name, keywords)) return false;
    run.reporter.log("warning", fmt::format("跳过目录（含关键词 {}）: {}", InsertAdsExecutor::matched_keywords(name, keywords),
                                            path));
    return true;
}

}  // namespace

InsertAdsExecutor::InsertAdsExecutor(DriveRunParts parts) : parts_(std::move(parts)) {}

std::string InsertAdsExecutor::matched_keywords(const std::string& name, const std::vector<std::string>& keywords) {
    std::vector<std::string_view> found;
    for (const auto& keyword : keywords) {
        if (name.find(keyword) != std::string::npos) found.push_back(keyword);
    }
    return fmt::format("{}", fmt::join(found, ", "));
}

std::vector<file_api::FileItem> InsertAdsExecutor::skip_existing(DriveRun& run,
                                                                 const std::unordered_set<std::string>& existing,
                                                                 const std::vector<file_api::FileItem>& ads) {
    std::vector<file_api::FileItem> kept;
    for (const auto& ad : ads) {
        if (!existing.contains(ad.server_filename)) {
            kept.push_back(ad);
            continue;
        }
        ++run.counters.skipped;
        run.reporter.log("info", fmt::format("跳过已存在: {}", ad.server_filename));
    }
    return kept;
}

StepResult<std::vector<file_api::FileItem>> InsertAdsExecutor::collect_ads(DriveRun& run,
                                                                           const InsertAdsRequest& request) const {
    std::vector<file_api::FileItem> ads;
    for (const auto& source : request.source_paths) {
        auto parent = parent_folder(source);
        auto entries = list_all_entries(run, parent, kLookupPageSize, "获取文件信息");
        if (!entries) {
            if (entries.error().kind != StepError::Kind::Failed) return std::unexpected(entries.error());
            run.reporter.log("error",
                             fmt::format("获取广告信息失败: {} - 获取文件信息失败: {}", source, entries.error().text));
            continue;
        }
        auto found = std::find_if(entries->begin(), entries->end(), [&](const auto& entry) { return entry.path == source; });
        if (found == entries->end()) {
            run.reporter.log("warning", fmt::format("广告源不存在: {}", source));
        } else if (!is_listed_child(parent, *found)) {
            log_stray_entry(run, *found);  // its name becomes the name of every copy
        } else {
            run.reporter.log("info", fmt::format("已收集广告{}: {}", found->isdir == 1 ? "目录" : "文件",
                                                 found->server_filename));
            ads.push_back(std::move(*found));
        }
    }
    return ads;
}

StepResult<void> InsertAdsExecutor::collect_subdirs(DriveRun& run, const std::string& folder,
                                                    const std::vector<std::string>& keywords,
                                                    std::vector<std::string>& folders,
                                                    std::unordered_set<std::string>& seen) const {
    auto has_keyword = [&](const file_api::FileItem& entry) {
        return excluded(run, entry.server_filename, entry.path, keywords);
    };
    return collect_folders_below(run, folder, kLookupPageSize, "列出子目录", has_keyword, folders, seen);
}

StepResult<std::vector<std::string>> InsertAdsExecutor::expand_targets(DriveRun& run, const InsertAdsRequest& request,
                                                                       const std::vector<std::string>& keywords) const {
    std::vector<std::string> folders;
    std::unordered_set<std::string> seen;
    for (const auto& target : request.target_dirs) {
        if (excluded(run, folder_name(target), target, keywords)) continue;
        auto dir = without_trailing_slashes(target);
        if (!seen.insert(dir).second) {
            run.reporter.log("info", fmt::format("重复目录已跳过: {}", target));
            continue;
        }
        folders.push_back(dir);
        if (!request.recursive) continue;
        run.reporter.log("info", fmt::format("扫描目录: {}", target));
        if (auto listed = collect_subdirs(run, dir, keywords, folders, seen); !listed) return std::unexpected(listed.error());
    }
    return folders;
}

StepResult<void> InsertAdsExecutor::copy_chunk(DriveRun& run, const std::string& folder,
                                               std::vector<file_api::MoveFileItem> items,
                                               const std::optional<std::string>& ondup) const {
    const auto count = static_cast<std::uint32_t>(items.size());
    const auto& a = run.account;
    auto answer = paced_drive_call(run.paced("filemanager", "复制广告文件", true),
                                   [&] { return run.client.copy_files(a.bduss, a.stoken, a.bdstoken, items, ondup); });
    if (!answer) {
        auto error = step_error(run, answer.error());
        if (error.kind == StepError::Kind::Cancelled) return std::unexpected(std::move(error));
        const auto& text = answer.error().message;
        run.counters.errors += count;
        run.reporter.log("error", fmt::format("复制请求失败: → {}, {}", folder, text));
        if (text.find(kDriveFull) != std::string::npos) {
            run.reporter.log("error", "任务已终止: 网盘空间不足");
            return std::unexpected(StepError::failed(std::string(kDriveFullEnd)));
        }
        return error.kind == StepError::Kind::SessionExpired ? StepResult<void>(std::unexpected(std::move(error)))
                                                             : StepResult<void>();
    }
    auto done = finish_accepted_chunk(run, answer->taskid, count, [&](const std::string& why) {
        return fmt::format("复制任务执行失败: → {}\n{}", folder, why);
    });
    if (!done) return std::unexpected(std::move(done.error()));
    if (!*done) return {};
    for (const auto& item : items) {
        ++run.counters.success;
        run.reporter.log("success", fmt::format("{} → {}", item.path, item.dest));
    }
    return {};
}

StepResult<void> InsertAdsExecutor::insert_into(DriveRun& run, const std::string& folder,
                                                std::vector<file_api::FileItem> ads, const InsertAdsRequest& request,
                                                std::uint32_t position, std::uint32_t folders) const {
    if (request.conflict_action == "skip") {
        // Unpaced, as a look before the copy; when it fails nothing is skipped.
        auto entries = list_all_entries_unpaced(run, folder, kSkipListingPageSize);
        if (!entries && entries.error().kind == StepError::Kind::Cancelled) return std::unexpected(entries.error());
        if (entries) {
            std::unordered_set<std::string> existing;
            for (const auto& entry : *entries) existing.insert(entry.server_filename);
            ads = skip_existing(run, existing, ads);
        }
    }
    if (ads.empty()) {
        run.reporter.log("info", fmt::format("目标目录 {} 中所有广告已存在，跳过", folder));
        run.emit_progress(position, folders);
        return {};
    }
    auto items = build_move_items(ads, folder);
    const auto ondup = ondup_for(request.conflict_action);
    const auto batch_size = run.config.batch_size;
    const auto chunks = static_cast<std::uint32_t>(chunk_count(items.size(), batch_size));
    for (std::uint32_t c = 1; c <= chunks; ++c) {
        auto begin = items.begin() + static_cast<std::ptrdiff_t>((c - 1) * batch_size);
        auto end = items.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(c * batch_size, items.size()));
        std::vector<file_api::MoveFileItem> chunk(begin, end);
        if (chunks >= 2) run.reporter.log("info", fmt::format("第 {}/{} 批: {} 个文件", c, chunks, chunk.size()));
        auto copied = copy_chunk(run, folder, std::move(chunk), ondup);
        if (!copied && copied.error().text == kDriveFullEnd) return copied;
        if (!copied && copied.error().kind == StepError::Kind::Cancelled) return copied;
        run.emit_progress(position, folders);
        if (!copied) return copied;
    }
    return {};
}

RunResult<void> InsertAdsExecutor::execute(const platform::Window& window, const std::string& task_id,
                                           const DriveAccount& account, const InsertAdsRequest& request,
                                           const runtime::CancellationToken& token) const {
    auto run = start_drive_run(parts_, window, task_id, account, token, "插广告", kTarget);
    const auto& log = run.reporter;
    const auto keywords = usable_keywords(request.keywords);
    log.log("info", fmt::format("开始批量插广告: {} 个广告源, {} 个目标目录{}", request.source_paths.size(),
                                request.target_dirs.size(), request.recursive ? "（递归模式）" : ""));
    if (!keywords.empty()) log.log("info", fmt::format("关键词过滤: {}", fmt::join(keywords, ", ")));
    log.log("info", "正在收集广告文件...");

    auto ads = collect_ads(run, request);
    if (!ads) return run_ended(run, ads.error());
    if (ads->empty()) {
        log.log("error", "没有有效的广告文件");
        return std::unexpected(std::string("没有有效的广告文件"));
    }
    log.log("info", fmt::format("广告文件收集完成: {} 项", ads->size()));

    auto folders = expand_targets(run, request, keywords);
    if (!folders) return run_ended(run, folders.error());
    log.log("info", fmt::format("目录展开完成: 共 {} 个目标目录", folders->size()));
    if (folders->empty()) {
        log.log("warning", "没有需要插入广告的目录");
        log.log("success", "批量插广告完成（无目标目录）");
        return {};
    }
    const auto n = static_cast<std::uint32_t>(folders->size());
    auto& counters = run.counters;
    counters.total = counters.total_files = static_cast<std::uint32_t>(ads->size()) * n;
    log.log("info", fmt::format("准备插入广告: {} 个广告 × {} 个目录 = {} 项操作", ads->size(), n, counters.total));
    for (std::uint32_t k = 1; k <= n; ++k) {
        const auto& folder = (*folders)[k - 1];
        if (token.is_cancelled()) return run_ended(run, StepError::cancelled());
        log.log("info", fmt::format("复制广告到 [{}/{}]: {}", k, n, folder));
        if (auto inserted = insert_into(run, folder, *ads, request, k, n); !inserted) {
            return run_ended(run, inserted.error());
        }
    }
    return close_drive_run(run, "批量插广告",
                           fmt::format("批量插广告完成: 成功 {}, 失败 {}", counters.success, counters.errors));
}

}  // namespace vextral::batch
