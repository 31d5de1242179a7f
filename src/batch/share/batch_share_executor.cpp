/*
 * Collects the entries of the chosen folders into one list and then creates a link for each entry
 * in turn, so nothing is shared until the last folder has been read. `execute` owns the list and
 * the set of seen fs_ids and hands both to each `scan_dir` call, which keeps an item single across
 * folders. `share_item` books its own outcome and sends the result event. An error from it
 * therefore means that the loop has to stop, while a refused item comes back as a finished step.
 */
#include "batch/share/batch_share_executor.h"

#include <algorithm>

#include <fmt/format.h>

#include "batch/folder_walk.h"
#include "batch/made_share.h"
#include "batch/run_outcome.h"
#include "batch/share_password.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kTarget = "vextral::batch::batch_share_executor";
constexpr std::int32_t kPageSize = 1000;

constexpr drive_run::CallSite kListFolder{.label = "列出目录", .api_key = "file_list"};
// A share whose answer was lost is never made again; the share records tell whether it was made.
constexpr drive_run::CallSite kCreateShare{.label = "创建分享链接", .api_key = "share_pset", .run_log = true};

std::string period_text(std::int32_t days) { return days == 0 ? std::string("永久") : std::to_string(days); }

std::unexpected<RunFailure> ended(const AccountRun& run, const CallFailure& failure) {
    if (failure.cancelled()) logging::warn(kTarget, "批量分享任务 {} 已取消", run.task_id());
    auto end = RunFailure::of(failure);
    if (failure.ends_run()) return run.end(std::move(end));
    // A folder scan that failed wrote no line of its own: its failure closes the log.
    auto line = end.text();
    // The text was taken beforehand because `end` is moved away in this call.
    return run.end(std::move(end), {.line = std::move(line)});
}

// Sets the totals instead of adding to them, so it belongs after the last folder's scan. An entry
// whose `isdir` is neither 0 nor 1 would count in `total` alone.
void count_items(AccountRun& run, const std::vector<file_api::FileItem>& items) {
    auto of_kind = [&](int isdir) {
        return static_cast<std::uint32_t>(
            std::count_if(items.begin(), items.end(), [&](const auto& item) { return item.isdir == isdir; }));
    };
    run.counters.total = static_cast<std::uint32_t>(items.size());
    run.counters.total_files = of_kind(0);
    run.counters.total_dirs = of_kind(1);
}

}  // namespace

// `ordered_json` keeps the keys as written here; the plain json type would sort them by name.
nlohmann::ordered_json batch_share_item_json(const BatchShareItemResult& result) {
    return {{"path", result.path},
            {"link", result.link},
            {"pwd", result.pwd},
            {"status", result.status},
            {"error", result.error ? nlohmann::ordered_json(*result.error) : nlohmann::ordered_json(nullptr)}};
}

// `parts_` must stay declared before `base_url_`: members are initialised in that order, and the
// url is read through the client that has just been moved in.
BatchShareExecutor::BatchShareExecutor(ExecutorParts parts) : parts_(std::move(parts)), base_url_(parts_.client->base()) {}

// An event that cannot be sent is logged and nothing more: the item keeps its outcome and the run
// goes on.
void BatchShareExecutor::emit_share_result(const AccountRun& run, const BatchShareItemResult& result) {
    const auto& id = run.reporter.task_id;
    if (!run_frame::emit_event(run.reporter.window, "batch-share-result-" + id, batch_share_item_json(result))) {
        logging::error(kTarget, "发送分享结果失败: {}", "事件未能送出");
    }
}

StepResult<void> BatchShareExecutor::scan_dir(AccountRun& run, const std::string& dir, const BatchShareRequest& request,
                                              std::vector<file_api::FileItem>& items,
                                              std::unordered_set<std::int64_t>& seen) const {
    // Either switch needs the descent. Files further down are reached only by walking their
    // folders, even when those folders are not shared themselves.
    const bool deeper = request.recursive_dirs || request.recursive_files;
    return walk_below(
        dir, run.token,
        [&](const std::string& folder) { return list_walked_folder(run, folder, kPageSize, kListFolder); },
        [&](const file_api::FileItem& entry, std::uint32_t depth) {
            // Depth 0 is taken whatever the switches say. With `recursive_files` alone, `dir/a`
            // and `dir/a/b.txt` are taken but the folder `dir/a/c` is not. An entry passed over
            // here is not put into `seen`, so a later target folder can still take it.
            bool take = depth == 0 || (entry.isdir == 1 ? request.recursive_dirs : request.recursive_files);
            // Overlapping folders list an item twice; it gets one share.
            if (take && seen.insert(entry.fs_id).second) items.push_back(entry);
            // The same answer for entries that were passed over or already seen, since what lies
            // below them may still be new.
            return deeper;
        },
        [&](const file_api::FileItem& entry, const std::string&) { log_stray_entry(run, entry); });
}

StepResult<void> BatchShareExecutor::share_item(AccountRun& run, const file_api::FileItem& item,
                                                const BatchShareRequest& request) const {
    // Drawn once, before the request: the lookup in the share records and the reported result need
    // the very password that was sent.
    auto pwd = request.share_pwd.empty() ? generate_share_password() : request.share_pwd;
    std::optional<MadeShare> made;
    auto answer = run.drive.write(
        kCreateShare,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return client.create_share_link(a, {.fs_ids = {item.fs_id}, .period = request.share_period, .pwd = pwd});
        },
        [&] {
            // The find goes out through `made`, because this callback's own answer is only a bool.
            made = find_made_share(run.drive, {item.fs_id}, pwd, base_url_);
            return false;
        });
    if (answer) {
        // A value can still be empty: then the answer was lost, and `made` is set only if the
        // records showed the share.
        if (*answer) {
            const auto& created = **answer;
            // An answer without a full link is completed from its short url: `1abc` becomes the
            // base url followed by `/s/1abc`.
            made = MadeShare{created.link.empty() ? fmt::format("{}/s/{}", base_url_, created.shorturl) : created.link,
                             created.shareid};
        }
        if (!made) {
            // The share may stand with this password: it goes with the result.
            book_unconfirmed(run.reporter, run.counters, item.path);
            emit_share_result(run, {item.path, "", pwd, "unconfirmed", std::string(file_api::kUnconfirmedText)});
            return {};
        }
        // A share found in the records counts like one whose answer arrived.
        ++run.counters.success;
        run.reporter.success(fmt::format("分享成功: {} → {}", item.path, made->link), item.path);
        emit_share_result(run, {item.path, made->link, pwd, "success", std::nullopt});
        return {};
    }
    auto& error = answer.error();
    // Stands before the count, so an item interrupted by a stop is neither an error nor reported.
    if (error.cancelled()) return std::unexpected(std::move(error));
    ++run.counters.errors;
    const auto& text = error.message;
    run.reporter.error(fmt::format("分享请求失败: {} - {}", item.path, text), item.path);
    // No link was made: its password opens nothing and the page shows none, so it stays here.
    emit_share_result(run, {item.path, "", "", "error", text});
    // Asked after the booking: the item that met the expired session is still counted and
    // reported, and then the run ends. Other failures concern this item alone.
    if (error.session_expired()) return std::unexpected(std::move(error));
    return {};
}

RunResult<void> BatchShareExecutor::execute(const platform::Window& window, const std::string& task_id,
                                            const file_api::Account& account, const BatchShareRequest& request,
                                            const runtime::CancellationToken& token) const {
    auto run = start_account_run(parts_, window, task_id, account, token, "批量分享", kTarget);
    const auto& log = run.reporter;
    log.info(fmt::format("开始批量分享: {} 个目标目录，递归目录={}，递归文件={}，有效期={}天，密码={}",
                                request.target_dirs.size(), request.recursive_dirs, request.recursive_files,
                                period_text(request.share_period), request.share_pwd.empty() ? "随机" : "自定义"));
    log.info("Phase 1: 扫描目标目录...");
    std::vector<file_api::FileItem> items;
    std::unordered_set<std::int64_t> seen;
    const auto folders = request.target_dirs.size();
    for (std::size_t n = 0; n < folders; ++n) {
        const auto& dir = request.target_dirs[n];
        if (token.is_cancelled()) return ended(run, CallFailure::stop());
        auto before = items.size();
        if (auto scanned = scan_dir(run, dir, request, items, seen); !scanned) return ended(run, scanned.error());
        // Counts only what this folder added. If it lists 3 entries and an earlier folder already
        // gave 2 of them, the line says 1.
        log.info(fmt::format("扫描目录 ({}/{}): {} — {} 项", n + 1, folders, dir, items.size() - before));
    }
    count_items(run, items);
    // A reference, so the closing line at the end reads the success and error counts as the loop
    // left them.
    const auto& c = run.counters;
    log.info(fmt::format("扫描完成: 共 {} 个项目待分享（文件 {}，目录 {}）", c.total, c.total_files, c.total_dirs));
    if (items.empty()) {
        log.success("批量分享完成（无项目）");
        return {};
    }
    log.info("Phase 2: 开始创建分享链接...");
    run.emit_progress(1, 1);  // "0 / total" before the first share is made
    const auto pause = std::chrono::milliseconds(run.config.request_interval);
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (token.is_cancelled()) return ended(run, CallFailure::stop());
        if (auto shared = share_item(run, items[k], request); !shared) {
            // A failed item has changed the counters, so they are sent once more before the end; a
            // cancelled one has not.
            if (!shared.error().cancelled()) run.emit_progress(1, 1);
            return ended(run, shared.error());
        }
        run.emit_progress(1, 1);
        // No pause follows the last item: 3 items make 2 pauses. A pause cut short by the token
        // ends the run, and the links made so far stand.
        if (k + 1 < items.size() && !run.clock().sleep_for(pause, token)) return ended(run, CallFailure::stop());
    }
    return close_account_run(run, "批量分享", fmt::format("批量分享完成: 成功 {}, 失败 {}", c.success, c.errors));
}

}  // namespace vextral::batch
