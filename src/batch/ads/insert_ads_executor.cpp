/*
 * Copies a set of advertisement files and folders into each of many target folders. execute
 * resolves the sources with collect_ads, expands the targets, fixes the total and then calls
 * insert_into for one folder after another. insert_into reads the folder, sorts name clashes into
 * items to send, merge or skip, passes the sends in chunks to copy_chunk and leaves the merges to
 * merge_folders. All steps book into the counters of one AccountRun, so the total has to be set
 * before the first copy. A failed chunk or folder does not stop the others unless its error ends
 * the run.
 */
#include "batch/ads/insert_ads_executor.h"

#include <string_view>

#include <fmt/format.h>

#include "batch/ads/call_sites.h"
#include "batch/ads/keywords.h"
#include "batch/drive_paths.h"
#include "batch/folder_merge.h"
#include "batch/folder_walk.h"
#include "batch/run_outcome.h"
#include "drive_run/drive_path.h"
#include "drive_run/listing.h"
#include "drive_run/lost_answer.h"
#include "drive_run/overwrite_rule.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::batch::insert_ads_executor";
constexpr std::int32_t kLookupPageSize = 1000;
constexpr std::int32_t kSkipListingPageSize = 100;

using namespace ad_sites;

std::unexpected<RunFailure> run_ended(const AccountRun& run, const CallFailure& error) {
    if (error.cancelled()) logging::warn(kTarget, "插广告任务 {} 已取消", run.task_id());
    return run.end(RunFailure::of(error));
}

// Logs the exclusion and answers true when a keyword excludes the folder.
bool excluded(const AccountRun& run, const std::string& name, const std::string& path,
              const std::vector<std::string>& keywords) {
    if (!first_keyword_in(name, keywords)) return false;
    // The test above needs only one hit, but the log line names each keyword found in the name.
    run.reporter.warning(fmt::format("跳过目录（含关键词 {}）: {}", InsertAdsExecutor::matched_keywords(name, keywords),
                                            path));
    return true;
}

}  // namespace

InsertAdsExecutor::InsertAdsExecutor(ExecutorParts parts) : parts_(std::move(parts)) {}

// Keeps the order of the keyword list and respects case: the name "film-ad-vip" with the keywords
// vip, ad and Film gives "vip, ad". An empty keyword would be found in any name, so the list
// should come filtered, as execute passes it.
std::string InsertAdsExecutor::matched_keywords(const std::string& name, const std::vector<std::string>& keywords) {
    std::vector<std::string_view> found;
    for (const auto& keyword : keywords) {
        if (name.find(keyword) != std::string::npos) found.push_back(keyword);
    }
    return fmt::format("{}", fmt::join(found, ", "));
}

StepResult<std::vector<file_api::FileItem>> InsertAdsExecutor::collect_ads(AccountRun& run,
                                                                           const InsertAdsRequest& request) const {
    std::vector<file_api::FileItem> ads;
    for (const auto& source : request.source_paths) {
        // The details of a source are taken from the listing of its parent folder. That listing is
        // read for each source separately, even when two sources lie in the same folder.
        auto parent = drive_run::parent_folder(source);
        auto entries = drive_run::list_folder(run.drive, kLookUp, parent, kLookupPageSize);
        if (!entries) {
            // An error that ends the run gives up the ads collected so far; any other costs only
            // this one source.
            if (entries.error().ends_run()) return std::unexpected(entries.error());
            ++run.counters.errors;  // a failed item of its own, so that the run cannot end "done"
            run.reporter.error(
                             fmt::format("获取广告信息失败: {} - 获取文件信息失败: {}", source, entries.error().message));
            continue;
        }
        auto found = std::find_if(entries->begin(), entries->end(), [&](const auto& entry) { return entry.path == source; });
        // A source that is not in its parent's listing is warned about but not counted as an
        // error, so unlike an unreadable one it does not enter the total.
        if (found == entries->end()) {
            run.reporter.warning(fmt::format("广告源不存在: {}", source));
        } else if (!is_listed_child(parent, *found)) {
            log_stray_entry(run, *found);  // its name becomes the name of every copy
        } else {
            run.reporter.info(fmt::format("已收集广告{}: {}", found->isdir == 1 ? "目录" : "文件",
                                                 found->server_filename));
            // Only the entry found is moved out; the rest of the listing is dropped at the end of
            // this round.
            ads.push_back(std::move(*found));
        }
    }
    return ads;
}

StepResult<std::vector<std::string>> InsertAdsExecutor::expand_targets(AccountRun& run, const InsertAdsRequest& request,
                                                                       const std::vector<std::string>& keywords) const {
    // A folder a keyword names is left out with all below it.
    auto has_keyword = [&](const std::string& name, const std::string& path) {
        return excluded(run, name, path, keywords);
    };
    return expand_target_folders(run, request.target_dirs,
                                 {.recursive = request.recursive,
                                  .walk_line = "扫描目录",
                                  .page_size = kSubfolderPageSize,
                                  .site = kListSubfolders,
                                  .leave_out = has_keyword});
}

// Copies one chunk into one folder and books its outcome. `absent` holds the names the folder was
// seen to lack before its first copy. An error is returned only when the run must end; a chunk
// that failed by itself returns success and the caller goes on.
StepResult<void> InsertAdsExecutor::copy_chunk(AccountRun& run, const std::string& folder,
                                               std::vector<file_api::MoveFileItem> items,
                                               const std::optional<std::string>& ondup,
                                               const std::unordered_set<std::string>& absent) const {
    auto book_copied = [&](const std::vector<file_api::MoveFileItem>& copied) {
        for (const auto& item : copied) {
            ++run.counters.success;
            run.reporter.success(fmt::format("{} → {}", item.path, item.dest));
        }
    };
    // A copy whose answer was lost shows in the folder under its name; with
    // "overwrite" a second copy does no harm.
    auto arrived = [&](drive_run::ListedFolders& folders, const file_api::MoveFileItem& item) {
        // Finding the name in the folder points to this copy only if the name was not there
        // before, so the lookup is also told whether it was absent. A name already present, or a
        // folder that could not be read, leaves that flag false.
        return drive_run::state_by_new_name(folders.names(item.dest), item.newname, absent.contains(item.newname));
    };
    auto before_resend = [&] {
        // An `ondup` without a value compares unequal to the text, so such copies do go through
        // the check below.
        if (ondup == "overwrite") return true;
        return settle_lost_chunk(run, items, kListTarget, kSkipListingPageSize, arrived, book_copied);
    };
    auto answer = run.drive.write(
        kCopy,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            // Reads `items` at each send, so a resend carries what the check before it left in the
            // list; the count below is taken after the write for the same reason.
            return client.copy_files(a, items, ondup);
        },
        before_resend);
    const auto count = static_cast<std::uint32_t>(items.size());
    if (!answer) {
        auto& error = answer.error();
        book_failed_submission(run.reporter, run.counters, error, items,
                               fmt::format("复制请求失败: → {}, {}", folder, error.message));
        // Tested before the general case to give the user a line of its own. It ends the run
        // because the copies still to come need space as well.
        if (error.drive_full()) {
            run.reporter.error("任务已终止: 网盘空间不足");
            return std::unexpected(std::move(error));
        }
        if (error.ends_run()) return std::unexpected(std::move(error));
        return {};
    }
    if (!*answer) return {};  // the check found every copy done
    auto done = finish_accepted_chunk(run, (*answer)->taskid, count, [&](const std::string& why) {
        return fmt::format("复制任务执行失败: → {}\n{}", folder, why);
    });
    // An error ends the run; a plain false only means that this chunk must not be booked as
    // copied.
    if (!done) return std::unexpected(std::move(done.error()));
    if (*done) book_copied(items);
    return {};
}

StepResult<void> InsertAdsExecutor::insert_into(AccountRun& run, const std::string& folder,
                                                std::vector<file_api::FileItem> ads, const InsertAdsRequest& request,
                                                std::uint32_t position, std::uint32_t folders) const {
    // The folder is read first: a copy into a folder deleted meanwhile would
    // make it again. Under "overwrite" it is read whole: an advertisement file
    // never replaces a folder of its name.
    const auto reading = drive_run::reading_for(ondup_for(request.conflict_action) == "overwrite");
    auto read = drive_run::read_destination(run.drive, kListTarget, folder, kSkipListingPageSize, reading);
    // The failures are sorted in this order: one that ends the run goes up, a missing folder is
    // booked and passed over, and with any other the copy is still tried without knowing what the
    // folder holds.
    if (!read && read.error().ends_run()) return std::unexpected(std::move(read.error()));
    if (!read && drive_run::is_missing_folder(read.error())) {
        // The total counts every ad once per folder, so a missing folder fails all of them: with 3
        // ads the errors rise by 3.
        run.counters.errors += static_cast<std::uint32_t>(ads.size());
        run.reporter.error(fmt::format("目标目录不存在: {}", folder));
        run.emit_progress(position, folders);
        return {};
    }
    // When the folder cannot be read, nothing is skipped and no name counts as absent.
    std::optional<drive_run::Destination> held;
    if (read) held = std::move(*read);
    std::unordered_set<std::string> absent;
    if (held) {
        for (const auto& ad : ads) {
            // Judged by the name in the listing, before anything is sent; copy_chunk uses the
            // result for each chunk of this folder.
            if (!held->holds(ad.server_filename)) absent.insert(ad.server_filename);
        }
    }
    // Keyed by the source path because the items planned below are asked about by path, while the
    // folder flag is on the listed ads.
    std::unordered_set<std::string> ad_folders;
    for (const auto& ad : ads) {
        if (ad.isdir == 1) ad_folders.insert(ad.path);
    }
    // An advertisement folder never replaces a folder of its name: it is merged into it.
    auto plan = plan_clashes(
        build_move_items(ads, folder), request.conflict_action,
        [&](const std::string&) { return held ? &*held : nullptr; },
        [&](const file_api::MoveFileItem& item) { return ad_folders.contains(item.path); });
    // Comes before the early return, so that the items the plan keeps out are booked even when
    // nothing is left to copy.
    book_kept_out(run, plan);
    // Both lists have to be empty: a folder with nothing to send may still have advertisement
    // folders to merge.
    if (plan.send.empty() && plan.merge.empty()) {
        if (!plan.skip.empty()) run.reporter.info(fmt::format("目标目录 {} 中所有广告已存在，跳过", folder));
        run.emit_progress(position, folders);
        return {};
    }
    auto items = std::move(plan.send);
    const auto ondup = ondup_for(request.conflict_action);
    const auto batch_size = run.config.batch_size;
    const auto chunks = static_cast<std::uint32_t>(chunk_count(items.size(), batch_size));
    for (std::uint32_t c = 1; c <= chunks; ++c) {
        auto begin = items.begin() + static_cast<std::ptrdiff_t>((c - 1) * batch_size);
        // The end is capped for the last chunk. With a batch size of 100 and 250 items, chunk 3
        // begins at 200 and ends at min(300, 250) = 250.
        auto end = items.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(c * batch_size, items.size()));
        std::vector<file_api::MoveFileItem> chunk(begin, end);
        if (chunks >= 2) run.reporter.info(fmt::format("第 {}/{} 批: {} 个文件", c, chunks, chunk.size()));
        auto copied = copy_chunk(run, folder, std::move(chunk), ondup, absent);
        // A full drive or a stop returns before the progress event; other errors that end the run
        // are returned after it, once the failed chunk's counters have been shown.
        if (!copied && copied.error().drive_full()) return copied;
        if (!copied && copied.error().cancelled()) return copied;
        run.emit_progress(position, folders);
        if (!copied) return copied;
    }
    // Merges start only after the plain copies into this folder, and not at all if one of those
    // ended the run.
    return merge_folders(run, plan.merge, {false, request.conflict_action}, position, folders);
}

RunResult<void> InsertAdsExecutor::execute(const platform::Window& window, const std::string& task_id,
                                           const file_api::Account& account, const InsertAdsRequest& request,
                                           const runtime::CancellationToken& token) const {
    auto run = start_account_run(parts_, window, task_id, account, token, "插广告", kTarget);
    const auto& log = run.reporter;
    log.info(fmt::format("开始批量插广告: {} 个广告源, {} 个目标目录{}", request.source_paths.size(),
                                request.target_dirs.size(), request.recursive ? "（递归模式）" : ""));
    const auto keywords = usable_keywords(request.keywords);
    if (!keywords.empty()) log.info(fmt::format("关键词过滤: {}", fmt::join(keywords, ", ")));
    log.info("正在收集广告文件...");

    auto ads = collect_ads(run, request);
    if (!ads) return run_ended(run, ads.error());
    // Without a single usable source there is nothing to insert, so the run ends as failed. An
    // empty list of target folders, further down, closes it in the normal way instead.
    if (ads->empty()) return run.end(RunFailure::because("没有有效的广告文件"), {.line = "没有有效的广告文件"});
    log.info(fmt::format("广告文件收集完成: {} 项", ads->size()));

    auto folders = expand_targets(run, request, keywords);
    if (!folders) return run_ended(run, folders.error());
    log.info(fmt::format("目录展开完成: 共 {} 个目标目录", folders->size()));
    if (folders->empty()) {
        log.warning("没有需要插入广告的目录");
        return close_account_run(run, "批量插广告", "批量插广告完成（无目标目录）");
    }
    const auto n = static_cast<std::uint32_t>(folders->size());
    auto& counters = run.counters;
    // Besides the copies, each source that could not be read (already in errors).
    counters.total = counters.total_files = static_cast<std::uint32_t>(ads->size()) * n + counters.errors;
    log.info(fmt::format("准备插入广告: {} 个广告 × {} 个目录 = {} 项操作", ads->size(), n, counters.total));
    run.emit_progress(1, n);  // "0 / total" before the first copy
    for (std::uint32_t k = 1; k <= n; ++k) {
        const auto& folder = (*folders)[k - 1];
        // Asked before each folder, so a stop leaves the remaining folders untouched.
        if (token.is_cancelled()) return run_ended(run, CallFailure::stop());
        log.info(fmt::format("复制广告到 [{}/{}]: {}", k, n, folder));
        // insert_into takes the ads by value, so each folder starts from its own copy of the full
        // list.
        if (auto inserted = insert_into(run, folder, *ads, request, k, n); !inserted) {
            return run_ended(run, inserted.error());
        }
    }
    // Reached when no folder ended the run; single copies may still have failed, which the error
    // count in the line shows.
    return close_account_run(run, "批量插广告",
                           fmt::format("批量插广告完成: 成功 {}, 失败 {}", counters.success, counters.errors));
}

}  // namespace vextral::batch
