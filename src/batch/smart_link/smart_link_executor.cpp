/*
 * Takes every link through each target account: it verifies the link, lists the share, transfers
 * what the save folder does not hold yet, lists that folder again and shares the saved copies.
 * `process_link` answers a mapping for a success, a skip or an unconfirmed step and an error for a
 * failure; `execute` books either and rewrites the pasted text once per account. All steps share
 * the run object, which knows of a stop and of expired accounts. The save folder has to be read
 * before the transfer, because afterwards the user's entries could not be told from the new ones.
 */
#include "batch/smart_link/smart_link_executor.h"

#include <unordered_set>

#include <fmt/format.h>

#include "batch/folder_walk.h"
#include "batch/made_share.h"
#include "batch/run_outcome.h"
#include "batch/smart_link/saved_entries.h"
#include "batch/share_password.h"
#include "drive_run/drive_path.h"
#include "drive_run/listing.h"
#include "drive_run/overwrite_rule.h"
#include "file_api/transfer_answer.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

using file_api::BaiduShareFileItem;

constexpr std::int32_t kSaveFolderPageSize = 1000;

constexpr drive_run::CallSite kVerify{.label = "获取分享sekey", .api_key = "share_verify"};
constexpr drive_run::CallSite kShareList{.label = "获取分享文件列表", .api_key = "share_list"};
// The same folder is listed twice, before the transfer for what it holds and after it for what was
// saved; separate labels keep the two calls apart.
constexpr drive_run::CallSite kCheckSaveFolder{.label = "检查目标目录", .api_key = "file_list"};
constexpr drive_run::CallSite kListSaveFolder{.label = "列出目标目录", .api_key = "file_list"};
// A share whose answer was lost is never made again; the share records tell whether it was made.
constexpr drive_run::CallSite kCreateShare{.label = "创建分享链接", .api_key = "share_pset"};

// Saved again into a folder that holds an entry of the share's name, the
// transfer would merge into the user's own entry, and the new share would
// hand out what the user keeps there.
constexpr std::string_view kHeldFolderText = "保存目录中已有同名文件夹，为避免分享你自己的文件未重新分享，请换一个保存目录";
constexpr std::string_view kHeldFileText = "保存目录中已有同名文件，为避免分享你自己的文件未重新分享，请换一个保存目录";

// A drive call's failure as the link's end, told to the run as it is met.
RunFailure met(TransferRun& run, const CallFailure& failure) { return RunFailure::of(run.meet(failure)); }

// Builds a mapping with no new link and share id 0. As its status is not "success", `rewrite_text`
// takes no replacement from it. `pwd` is given only where a share may exist all the same.
LinkMapping unshared_mapping(const BaiduShareLink& link, const std::string& save_path, std::string status,
                             std::string why, std::string pwd = {}) {
    return {link.surl, link.pwd, "", std::move(pwd), 0, save_path, std::move(status), std::move(why)};
}

}  // namespace

SmartLinkExecutor::SmartLinkExecutor(std::shared_ptr<BaiduTransferExecutor> transfer) : transfer_(std::move(transfer)) {}

StepResult<std::vector<file_api::FileItem>> SmartLinkExecutor::list_save_folder(
    TransferRun& run, const BaiduTransferTargetAccount& account, const std::string& dir,
    const drive_run::CallSite& site) const {
    // Read on to an empty page: a saved entry beyond a page the drive ended
    // short would be left out of the new share.
    auto listed = drive_run::list_folder(run.drive(account), site, dir, kSaveFolderPageSize, drive_run::PageEnd::EmptyPage);
    // The run is told of the failure here, so callers pass this error on with `RunFailure::of` and
    // not with `met`, which would tell it a second time.
    if (!listed) return std::unexpected(run.meet(listed.error()));
    return std::move(*listed);
}

StepResult<std::vector<std::int64_t>> SmartLinkExecutor::list_target_dir(
    TransferRun& run, const BaiduTransferTargetAccount& account, const std::string& save_path,
    const std::unordered_set<std::string>& written) const {
    auto listed = list_save_folder(run, account, save_path, kListSaveFolder);
    if (!listed) return std::unexpected(std::move(listed.error()));
    auto found = saved_fs_ids(*listed, written);
    // No match is an error, since a share cannot be created from an empty list of ids.
    if (found.empty()) return std::unexpected(CallFailure::because(fmt::format("目标目录 {} 中未找到转存的文件", save_path)));
    return found;
}

// Counts nothing but its own success in `counters`. The other ends are left to the caller, which
// reads them from the mapping's status or from the error.
RunResult<LinkMapping> SmartLinkExecutor::process_link(TransferRun& run, const BaiduShareLink& link,
                                                       const BaiduTransferTargetAccount& account,
                                                       const std::string& share_pwd, std::int32_t share_period,
                                                       run_frame::BatchCounters& counters) const {
    const auto& save_path = account.save_path;
    auto& drive = run.drive(account);
    run.reporter.info(fmt::format("验证分享链接: {}", link.surl));
    // The key answered here is needed for the listing and for the transfer, so a link that fails
    // verification ends before anything is written to the account.
    auto sekey = drive.call(kVerify, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
        return client.verify_share(a, link.surl, link.pwd);
    });
    if (!sekey) return std::unexpected(met(run, sekey.error()));

    ShareContext share;
    share.sekey = *sekey;
    auto listed = drive_run::list_share(drive, kShareList, share.sekey, link.surl);
    if (!listed) return std::unexpected(met(run, listed.error()));
    share.uk = listed->uk;
    share.share_id = listed->share_id;
    share.list = std::move(listed->list);
    if (share.list.empty()) return std::unexpected(RunFailure::because(fmt::format("分享链接为空: {}", link.surl)));
    // Entries whose fs_id cannot be read as a number are left out of this figure: 5 entries with
    // one such id are logged as 4. Entries already held in the save folder are still included.
    auto numeric = std::count_if(share.list.begin(), share.list.end(),
                                 [](const BaiduShareFileItem& item) { return read_fs_id(item.fs_id).has_value(); });
    run.reporter.info(fmt::format("分享 {} 包含 {} 个文件/目录", link.surl, numeric));
    run.reporter.info(fmt::format("转存到账户 {} 的 {}", account.username, save_path));

    // The transfer overwrites: the save folder is read whole, and nothing it
    // holds a name of is sent (a file never replaces a folder of its name).
    auto held = drive_run::read_destination(drive, kCheckSaveFolder, save_path, kSaveFolderPageSize);
    if (!held) return std::unexpected(met(run, held.error()));
    // The names as they stood before the transfer, which `transfer_and_wait` is given as well.
    const auto names = held->names();
    std::vector<BaiduShareFileItem> entries;
    std::vector<std::string> skipped, sent;
    bool folder_held = false;
    for (const auto& item : share.list) {
        const auto& name = item.server_filename;
        if (held->holds(name)) {
            // Chooses the log line only; the entry is skipped either way. A share's file that
            // meets a folder of its name earns a warning, other held names just a note.
            if (drive_run::overwrite_into(*held, name, item.isdir == "1") == drive_run::Overwrite::KeepOut) {
                auto path = drive_run::child_path(save_path, *held->held_name(name));
                run.reporter.warning(fmt::format("{}: {}", drive_run::kFileOntoFolder, path), path);
            } else {
                run.reporter.info(fmt::format("跳过已存在{}: {}", item.isdir == "1" ? "目录" : "文件", name));
            }
            skipped.push_back(name);
            // One held folder is enough to choose the folder wording if the whole link ends up
            // skipped.
            folder_held = folder_held || held->holds_folder(name);
            continue;
        }
        // `fs_ids` and `sent` grow together, while `entries` also takes items without a readable
        // id. Three new items, one of them unreadable, give 2 ids, 2 sent names and 3 entries.
        if (auto fs_id = read_fs_id(item.fs_id)) {
            share.fs_ids.push_back(*fs_id);
            sent.push_back(item.server_filename);
        }
        entries.push_back(item);
    }

    // Only what this transfer saves is shared again: a same-named entry that
    // stood in the save folder is the user's own.
    std::optional<file_api::BaiduShareTransferResponse> answered;
    // A share that is held only in part goes on with the rest: with `a` held and `b` new, `b`
    // alone is transferred and shared.
    if (share.fs_ids.empty()) {
        run.reporter.warning(fmt::format("所有文件/目录已存在于 {}，跳过转存", save_path));
        // Nothing skipped and nothing to send means that no entry had a readable fs_id, which is a
        // failure and not a skip.
        if (skipped.empty()) {
            return std::unexpected(RunFailure::because(fmt::format("目标目录 {} 中未找到转存的文件", save_path)));
        }
        auto why = fmt::format("{}: {}", folder_held ? kHeldFolderText : kHeldFileText, fmt::join(skipped, ", "));
        run.reporter.warning(why);
        return unshared_mapping(link, save_path, "skipped", std::move(why));
    } else {
        auto answer = transfer_and_wait(run, account, share.sekey, share.fs_ids, save_path, link.surl, share.share_id,
                                        share.uk, entry_names(entries), &names);
        // The transfer may have taken place, so this is neither a success nor an error. The link
        // stops here without a new share, because what was saved is not known.
        if (!answer && answer.error().unconfirmed()) {
            run.reporter.warning(drive_run::unconfirmed_item_line(fmt::format("转存 {} -> {}", link.surl, save_path)));
            return unshared_mapping(link, save_path, "unconfirmed", answer.error().message);
        }
        if (!answer) return std::unexpected(RunFailure::of(answer.error()));
        // Asked before the errno test, so that a share over the file limit is sent in batches
        // instead of being treated like any other answer.
        if (is_transfer_limit_error(*answer)) {
            run.reporter.warning(fmt::format("文件数超限 ({} 项, 限制={})，自动分批转存", share.fs_ids.size(),
                                            transfer_file_limit(*answer)));
            auto saved = transfer_recursive(run, account, share, share.fs_ids, entries, save_path, link.surl);
            if (!saved) {
                // A stop is told apart first, then a lost answer; only what remains is a true
                // failure and gets the batch prefix.
                if (run.stopped()) return std::unexpected(run.stop());
                if (saved.error().kind == RunFailure::Kind::Unconfirmed) {
                    return unshared_mapping(link, save_path, "unconfirmed", saved.error().message);
                }
                auto failed = std::move(saved.error());
                failed.message = fmt::format("分批转存失败: {}", failed.message);
                return std::unexpected(std::move(failed));
            }
            // Batches leave no single answer to read names from, so `answered` stays empty and
            // `names_written` falls back on `sent`. It is refilled from `entries` to cover the
            // items without a readable id too.
            sent.clear();
            for (const auto& item : entries) sent.push_back(item.server_filename);
        } else if (answer->errno_code != 0) {
            return std::unexpected(RunFailure::because(fmt::format("转存失败: surl={}, errno={}, msg={}", link.surl,
                                                                   answer->errno_code, file_api::transfer_refusal(*answer))));
        } else {
            // Kept beyond this branch for the names in it: if the drive saved `b` as `b(1)`, the
            // listing has to be searched for `b(1)`.
            answered = std::move(*answer);
        }
    }

    // The new share needs the ids of the copies in this account, which only a fresh listing gives;
    // `share.fs_ids` names the entries of the original share.
    auto found = list_target_dir(run, account, save_path, names_written(answered ? &*answered : nullptr, sent));
    if (!found) return std::unexpected(RunFailure::of(found.error()));
    if (found->empty()) return std::unexpected(RunFailure::because("转存后未获取到目标文件 fs_id"));
    run.reporter.info(fmt::format("本次转存 {} 个文件/目录，准备创建分享", found->size()));

    // Settled before the request, because the lookup after a lost answer searches the records with
    // the same password.
    auto pwd = share_pwd.empty() ? generate_share_password() : share_pwd;
    std::optional<MadeShare> made;
    auto created = drive.write(
        kCreateShare,
        [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return client.create_share_link(a, {.fs_ids = *found, .period = share_period, .pwd = pwd});
        },
        [&] {
            made = find_made_share(drive, *found, pwd, transfer_->drive_base());
            return false;
        });
    if (!created) return std::unexpected(met(run, created.error()));
    // An empty value means that the answer was lost. `made` then holds whatever the share records
    // showed, and that share goes on below as an ordinary success.
    if (*created) {
        const auto& answer = **created;
        // A refusal can arrive as a regular answer, so the code inside it is checked apart from
        // the failure of the call.
        if (answer.errno_code != 0) {
            return std::unexpected(
                RunFailure::because(fmt::format("创建分享链接失败: surl={}, errno={}", link.surl, answer.errno_code)));
        }
        // The password in the answer wins over the one sent, as the mapping and the rewritten text
        // must carry the one that opens the link.
        if (!answer.pwd.empty()) pwd = answer.pwd;
        made = MadeShare{answer.link, answer.shareid};
    }
    if (!made) {
        // The share may stand with this password: the mapping keeps it.
        run.reporter.warning(drive_run::unconfirmed_item_line(fmt::format("创建分享 {} ({})", link.surl, save_path)));
        return unshared_mapping(link, save_path, "unconfirmed", CallFailure::unconfirmed_at(kCreateShare.label).message,
                                pwd);
    }
    ++counters.success;
    run.reporter.success(fmt::format("链接 {} 转链成功 → {}", link.surl, made->link));
    return LinkMapping{link.surl, link.pwd, made->link, pwd, made->share_id, save_path, "success", std::nullopt};
}

// Answers an error only for a stop. Failed links and an expired account come back inside the
// result, next to the mappings that were reached.
RunResult<SmartLinkResult> SmartLinkExecutor::execute(const platform::Window& window,
                                                                       const std::string& task_id,
                                                                       const SmartLinkConfig& config,
                                                                       const runtime::CancellationToken& token) const {
    auto run = transfer_->start_run(window, task_id, token);
    run.reporter.log_target = kLogTarget;
    // Every line also goes to the program log as "[智能转链:{id}] {message}".
    run.reporter.program_log_name = "智能转链";
    // Lines kept under this task id are removed before the run writes its first one. If that
    // fails, the run goes on and the old lines stay.
    if (run.reporter.history) {
        if (auto cleared = run.reporter.history->clear_logs("batch", task_id); !cleared) {
            logging::error(kLogTarget, "清除任务 {} 的旧日志失败: {}", task_id, cleared.error());
        }
    }
    run.reporter.info(fmt::format("智能转链开始: {} 个链接, {} 个账户", config.links.size(), config.target_accounts.size()));
    run_frame::BatchCounters counters;
    // One unit per link and account: 3 links for 2 accounts make 6.
    counters.total = static_cast<std::uint32_t>(config.links.size() * config.target_accounts.size());
    // A stop drops the result: mappings of accounts already finished are not returned and no
    // result event is sent, though their shares remain in the drive.
    auto cancelled = [&] {
        logging::warn(kLogTarget, "智能转链任务 {} 已取消", task_id);
        return run.end(run.stop());
    };

    SmartLinkResult result;
    for (const auto& account : config.target_accounts) {
        run.reporter.info(fmt::format("处理账户: {}", account.username));
        // Fresh for each account, since every account gets its own links and its own version of
        // the text.
        std::vector<LinkMapping> mappings;
        for (const auto& link : config.links) {
            if (run.stopped()) return cancelled();
            // Once the account's cookies are found expired, its other links fail without a request.
            const bool expired = run.expired(account);
            if (expired) run.tell_expiry();
            // An expired account's links still become failed mappings, so the progress reaches the
            // total and no link is missing from the result.
            auto mapping = expired ? RunResult<LinkMapping>(std::unexpected(RunFailure::expiry()))
                                   : process_link(run, link, account, config.share_pwd, config.share_period, counters);
            // A stop ends the run at once; the link it interrupted is not booked.
            if (run.stopped()) return cancelled();
            if (mapping) {
                // A success is counted where its share was made.
                if (mapping->status == "skipped") ++counters.skipped;
                if (mapping->status == "unconfirmed") ++counters.unconfirmed;
                mappings.push_back(std::move(*mapping));
            } else {
                const auto why = mapping.error().item_text();
                logging::error(kLogTarget, "处理链接失败: surl={}, error={}", link.surl, why);
                ++counters.errors;
                // The failed link keeps a place in the list with its reason, and its mapping puts
                // nothing into the rewritten text.
                mappings.push_back(failed_mapping(link, account.save_path, why));
                run.reporter.error(fmt::format("处理链接 {} 失败: {}", link.surl, why));
            }
            // Sent after the booking, so the figures already include this link.
            run.reporter.emit_progress(counters, 1, 1, 0);
        }
        // Has to come before `mappings` is moved into the result. It starts from the pasted text
        // each time, never from the output for the account before.
        auto output = rewrite_text(config.input_text, mappings);
        result.account_results.push_back(
            {account.uk.value_or(0), account.username, std::move(mappings), std::move(output)});
    }
    // A run for one account ends as that account's expiry, as every single-account run does.
    if (config.target_accounts.size() == 1 && run.expired(config.target_accounts.front())) {
        // `run.end` hands the failure back wrapped as an error; it is unwrapped into the result so
        // that the mappings still reach the caller.
        result.failure = run.end(RunFailure::expiry()).error();
    } else if (auto closed = close_counted_run(run, counters, "智能转链",
                                               fmt::format("智能转链完成: 成功 {}, 失败 {}", counters.success,
                                                           counters.errors));
               !closed) {
        result.failure = std::move(closed.error());
    }
    (void)run_frame::emit_event(window, "task-result-" + task_id, smart_link_result_json(result));
    // Returned as a value even with `failure` set, so callers have to look at that field and not
    // only at whether there is a value.
    return result;
}

}  // namespace vextral::batch
