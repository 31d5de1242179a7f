/*
 * Deletes the files and folders whose names hold a keyword, in two phases over one AccountRun.
 * find_matches expands the targets, scans the folders one by one and prunes the matches; execute
 * then narrows them to the confirmed paths, if given, and feeds them in chunks to delete_chunk,
 * which books the results in the run's counters. `scan` ends after the first phase and hands back
 * what it found. A folder or chunk that fails by itself is booked and passed over, while an error
 * that ends the run travels up as a CallFailure and becomes a RunFailure in run_ended.
 */
#include "batch/ads/clean_ads_executor.h"

#include <string_view>

#include <fmt/format.h>

#include "batch/ads/call_sites.h"
#include "batch/ads/keywords.h"
#include "batch/drive_paths.h"
#include "batch/folder_walk.h"
#include "batch/run_outcome.h"
#include "drive_run/drive_path.h"
#include "drive_run/listing.h"
#include "drive_run/lost_answer.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::batch::clean_ads_executor";
constexpr std::int32_t kScanPageSize = 100;

using namespace ad_sites;

std::string_view kind_word(bool is_dir) { return is_dir ? "目录" : "文件"; }

// How a failed step other than a folder's own failure ends the run.
std::unexpected<RunFailure> run_ended(const AccountRun& run, const CallFailure& error, std::string_view phase) {
    // Only a cancellation gets a log line here; the run is ended through run.end for other
    // failures just the same.
    if (error.cancelled()) logging::warn(kTarget, "清理广告任务 {} 已取消（{}）", run.task_id(), phase);
    return run.end(RunFailure::of(error));
}

// For a stop noticed between two calls, when no call has failed: it makes the failure itself, so
// that both kinds of stop leave through run_ended.
std::unexpected<RunFailure> stopped(const AccountRun& run, std::string_view phase) {
    return run_ended(run, CallFailure::stop(), phase);
}

}  // namespace

// What the scan of all folders has found so far.
struct CleanAdsExecutor::Scan {
    std::vector<CleanAdsMatch> matches;
    // Spans all folders of the scan, so a path met a second time, in the same listing or in
    // another one, is not added to `matches` again.
    std::unordered_set<std::string> matched_paths;
    std::uint32_t failed_folders = 0;
};

CleanAdsExecutor::CleanAdsExecutor(ExecutorParts parts) : parts_(std::move(parts)) {}

std::vector<CleanAdsMatch> CleanAdsExecutor::drop_covered_matches(std::vector<CleanAdsMatch> matches) {
    std::unordered_set<std::string_view> folders;
    for (const auto& match : matches) {
        if (match.is_dir) folders.insert(match.path);
    }
    // Only a matched folder can cover another match, so without one the list goes back as it came.
    if (folders.empty()) return matches;
    // Ancestors by cutting at each "/" after the first character: /a/b/c.txt has /a/b and /a.
    auto covered = [&](std::string_view path) {
        // The walk ends at slash 0, so the root itself is not tried and `slash - 1` cannot wrap.
        // For /a/b/c.txt the cuts are at 4 and 2; the next slash is at 0 and stops it.
        for (auto slash = path.rfind('/'); slash != std::string_view::npos && slash > 0; slash = path.rfind('/', slash - 1)) {
            if (folders.contains(path.substr(0, slash))) return true;
        }
        return false;
    };
    // A scan lists the matches of one folder one after another: they share one walk up.
    std::string_view last_parent;
    bool last_covered = false;
    // Marking and moving are two separate passes because `folders` holds views into the paths of
    // `matches`: a path moved out during the first pass would break the lookups of the matches
    // after it.
    std::vector<bool> drop(matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i) {
        auto parent = drive_run::parent_path(matches[i].path);
        // A match without a parent has nothing above it that could cover it, so it is kept. Since
        // empty parents stop here, the empty start value of last_parent cannot pass for a real
        // parent.
        if (parent.empty()) continue;
        if (parent != last_parent) {
            last_parent = parent;
            // covered() tries only the folders above its argument, so the parent is tested by
            // itself first. With /a/b matched, the file /a/b/c.txt has the parent /a/b, for which
            // covered() would try only /a.
            last_covered = folders.contains(parent) || covered(parent);
        }
        drop[i] = last_covered;
    }
    std::vector<CleanAdsMatch> kept;
    kept.reserve(matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (!drop[i]) kept.push_back(std::move(matches[i]));
    }
    return kept;
}

StepResult<std::vector<std::string>> CleanAdsExecutor::expand_targets(AccountRun& run,
                                                                      const CleanAdsRequest& request) const {
    return expand_target_folders(run, request.target_dirs,
                                 {.recursive = request.recursive,
                                  .walk_line = "扫描子目录",
                                  .page_size = kSubfolderPageSize,
                                  .site = kListSubfolders});
}

StepResult<void> CleanAdsExecutor::scan_folder(AccountRun& run, const std::string& dir,
                                               const std::vector<std::string>& keywords, Scan& scan) const {
    auto entries = drive_run::list_folder(run.drive, kScanFolder, dir, kScanPageSize);
    if (!entries) {
        // An error that ends the run would meet the remaining folders too, so it goes up. Any
        // other is counted, and the empty success below lets find_matches go on to the next
        // folder.
        if (entries.error().ends_run()) return std::unexpected(entries.error());
        ++scan.failed_folders;
        run.reporter.warning(fmt::format("扫描目录出错: {} - {}", dir, entries.error().message));
        return {};
    }
    for (const auto& entry : *entries) {
        // The keyword test comes first, so an entry that is no child of `dir` is logged only when
        // its name would otherwise have marked it for deletion.
        if (!first_keyword_in(entry.server_filename, keywords)) continue;
        if (!is_listed_child(dir, entry)) {
            log_stray_entry(run, entry);
            continue;
        }
        // Reached only by entries that passed both checks. A repeated path would otherwise be sent
        // for deletion twice and raise the total by two.
        if (!scan.matched_paths.insert(entry.path).second) continue;
        bool is_dir = entry.isdir == 1;
        scan.matches.push_back({entry.path, is_dir});
        run.reporter.info(fmt::format("发现匹配{}: {}", kind_word(is_dir), entry.path));
    }
    return {};
}

// Submits one chunk, waits for its outcome and books it. An error is returned only when the whole
// run must end; a chunk that merely failed returns success, so that execute continues with the
// next one.
StepResult<void> CleanAdsExecutor::delete_chunk(AccountRun& run, const std::vector<CleanAdsMatch>& chunk) const {
    auto book_deleted = [&](const std::vector<CleanAdsMatch>& deleted) {
        for (const auto& match : deleted) {
            ++run.counters.success;
            run.reporter.success(fmt::format("已删除{}: {}", kind_word(match.is_dir), match.path));
        }
    };
    // A deletion whose answer was lost shows in its folder: what is gone was deleted.
    std::vector<CleanAdsMatch> pending = chunk;
    // Looks for the match by its last name in the listing of its parent: /a/b/ad.txt is sought as
    // ad.txt in /a/b.
    auto gone = [](drive_run::ListedFolders& folders, const CleanAdsMatch& match) {
        return drive_run::state_by_source(folders.names(drive_run::parent_folder(match.path)),
                                          std::string(drive_run::last_name(match.path)));
    };
    auto before_resend = [&] { return settle_lost_chunk(run, pending, kCheckFolder, kScanPageSize, gone, book_deleted); };
    auto answer = run.drive.write(
        kDelete,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            // Built from `pending` at each send, not once beforehand, so a resend carries what the
            // check before it left there.
            std::vector<std::string> paths;
            for (const auto& match : pending) paths.push_back(match.path);
            return client.delete_files(a, paths);
        },
        before_resend);
    // Taken after the write for the same reason: `pending` may by now differ from `chunk`.
    const auto count = static_cast<std::uint32_t>(pending.size());
    if (!answer) {
        auto& error = answer.error();
        book_failed_submission(run.reporter, run.counters, error, pending, fmt::format("删除请求失败: {}", error.message));
        if (error.ends_run()) return std::unexpected(std::move(error));
        return {};
    }
    if (!*answer) return {};  // the check found every deletion done
    auto done = finish_accepted_chunk(run, (*answer)->taskid, count,
                                      [](const std::string& why) { return fmt::format("删除任务执行失败: {}", why); });
    // Two answers in one: an error here ends the run, while a plain false means the chunk must not
    // be booked as deleted although the run goes on.
    if (!done) return std::unexpected(std::move(done.error()));
    if (*done) book_deleted(pending);
    return {};
}

StepResult<CleanAdsScan> CleanAdsExecutor::find_matches(AccountRun& run, const CleanAdsRequest& request,
                                                        const std::vector<std::string>& keywords) const {
    auto scan_dirs = expand_targets(run, request);
    if (!scan_dirs) return std::unexpected(scan_dirs.error());
    CleanAdsScan result;
    // Counts the folders about to be scanned, those that then fail included. execute reads zero as
    // "no target folder at all", which is not the same as folders without matches.
    result.scanned_folders = static_cast<std::uint32_t>(scan_dirs->size());
    if (scan_dirs->empty()) return result;
    const auto& log = run.reporter;
    log.info(fmt::format("目录展开完成: 共 {} 个目录，开始扫描匹配项...", scan_dirs->size()));
    Scan scan;
    for (std::size_t n = 0; n < scan_dirs->size(); ++n) {
        const auto& dir = (*scan_dirs)[n];
        // Asked before each folder, so that a stop does not have to wait for the rest of a long
        // list.
        if (run.stopped()) return std::unexpected(CallFailure::stop());
        log.info(fmt::format("扫描 [{}/{}]: {}", n + 1, scan_dirs->size(), dir));
        if (auto scanned = scan_folder(run, dir, keywords, scan); !scanned) return std::unexpected(scanned.error());
    }
    // Read before the move on the next line empties the list; the difference is the number of
    // pruned matches, so 5 found and 3 kept logs 2.
    auto found = scan.matches.size();
    // Pruning has to wait for the last folder. A recursive scan can match /t/ad while listing /t
    // and /t/ad/ad.txt while listing /t/ad, and deleting the folder already takes the file with
    // it.
    result.matches = drop_covered_matches(std::move(scan.matches));
    result.failed_folders = scan.failed_folders;
    if (result.matches.size() < found) {
        log.info(fmt::format("过滤子路径: {} 项已被父目录覆盖，跳过", found - result.matches.size()));
    }
    return result;
}

std::vector<CleanAdsMatch> CleanAdsExecutor::keep_confirmed(AccountRun& run, std::vector<CleanAdsMatch> matches,
                                                            const std::vector<std::string>& confirmed) const {
    // Whole paths are compared, so a match is kept only when it is itself on the list; being
    // inside a confirmed folder does not count.
    const std::unordered_set<std::string_view> listed(confirmed.begin(), confirmed.end());
    std::unordered_set<std::string_view> found;
    std::vector<CleanAdsMatch> kept;
    for (auto& match : matches) {
        found.insert(match.path);
        if (listed.contains(match.path)) {
            kept.push_back(std::move(match));
            continue;
        }
        // Not in the list the user was shown: it came after the scan the user saw.
        ++run.counters.skipped;
        run.reporter.warning(fmt::format("确认后新出现的匹配项，未删除: {}", match.path));
    }
    for (const auto& path : confirmed) {
        if (!found.contains(path)) run.reporter.info(fmt::format("已不存在或不再匹配，跳过: {}", path));
    }
    return kept;
}

RunResult<CleanAdsScan> CleanAdsExecutor::scan(const platform::Window& window, const file_api::Account& account, const CleanAdsRequest& request,
                                               const runtime::CancellationToken& token) const {
    // No task: the scan's lines go to the system log only; an expiry is still told.
    auto run = start_account_run(parts_, window, {}, account, token, "清广告扫描", kTarget);
    auto scan = find_matches(run, request, usable_keywords(request.keywords));
    if (!scan) return run_ended(run, scan.error(), "扫描阶段");
    return std::move(*scan);
}

RunResult<void> CleanAdsExecutor::execute(const platform::Window& window, const std::string& task_id,
                                          const file_api::Account& account, const CleanAdsRequest& request,
                                          const runtime::CancellationToken& token) const {
    auto run = start_account_run(parts_, window, task_id, account, token, "清广告", kTarget);
    const auto& log = run.reporter;
    const auto keywords = usable_keywords(request.keywords);
    log.info(fmt::format("开始批量清理广告: {} 个目标目录{}，{} 个关键词", request.target_dirs.size(),
                                request.recursive ? "（递归模式）" : "", keywords.size()));
    for (const auto& keyword : keywords) log.info(fmt::format("关键词: {}", keyword));
    log.info("Phase 1: 扫描目标目录...");

    // Runs even when a confirmed list is given: that list only narrows a fresh scan and is not
    // itself a source of paths to delete.
    auto scan = find_matches(run, request, keywords);
    if (!scan) return run_ended(run, scan.error(), "扫描阶段");
    if (scan->scanned_folders == 0) {
        log.warning("没有可扫描的目录");
        log.success("批量清理广告完成（无目标目录）");
        return {};
    }
    // Only the matches are moved out of the scan; its failed_folders is still read by `close`
    // below.
    auto matches = std::move(scan->matches);
    if (request.confirmed_paths) matches = keep_confirmed(run, std::move(matches), *request.confirmed_paths);
    auto& counters = run.counters;
    // With 10 matches of which 2 were not confirmed, 8 are left and 2 are skipped, so the total
    // stays 10. It must be set before the first progress event.
    counters.total = counters.total_files = static_cast<std::uint32_t>(matches.size()) + counters.skipped;
    log.info(fmt::format("扫描完成: 共 {} 个匹配项（待删除）", matches.size()));
    // Folders that could not be scanned were not cleaned: the run says so before its end.
    auto close = [&](const std::string& done_line) {
        if (scan->failed_folders == 0) return close_account_run(run, "批量清理广告", done_line);
        auto unscanned = fmt::format("{} 个目录扫描失败，未清理", scan->failed_folders);
        log.warning(unscanned);
        return close_account_run(run, "批量清理广告", done_line, unscanned);
    };
    // Leaves through `close` as well, because finding nothing in the readable folders says nothing
    // about those that failed.
    if (matches.empty()) return close("批量清理广告完成（无匹配项）");

    log.info(fmt::format("Phase 2: 开始删除 {} 个匹配项...", matches.size()));
    const auto batch_size = run.config.batch_size;
    const auto total_batches = static_cast<std::uint32_t>(chunk_count(matches.size(), batch_size));
    run.emit_progress(1, total_batches);  // "0 / total" before the first deletion
    for (std::uint32_t batch = 1; batch <= total_batches; ++batch) {
        if (token.is_cancelled()) return stopped(run, "删除阶段");
        auto begin = matches.begin() + static_cast<std::ptrdiff_t>((batch - 1) * batch_size);
        // The last chunk may be short. With a batch size of 50 and 120 matches, batch 3 begins at
        // 100 and ends at min(150, 120) = 120.
        auto end = matches.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(batch * batch_size, matches.size()));
        std::vector<CleanAdsMatch> chunk(begin, end);
        if (total_batches > 1) log.info(fmt::format("删除第 {}/{} 批: {} 项", batch, total_batches, chunk.size()));
        auto deleted = delete_chunk(run, chunk);
        // A stop returns before the progress event. Other errors that end the run are returned
        // after it, so what delete_chunk booked for the failed chunk is still shown.
        if (!deleted && deleted.error().cancelled()) return run_ended(run, deleted.error(), "删除阶段");
        run.emit_progress(batch, total_batches);
        if (!deleted) return run_ended(run, deleted.error(), "删除阶段");
    }
    // `counters` is a reference into the run, so these are the numbers as delete_chunk left them.
    return close(fmt::format("批量清理广告完成: 成功 {}, 失败 {}", counters.success, counters.errors));
}

}  // namespace vextral::batch
