#include "batch/transfer/transfer_executor.h"

#include <fmt/format.h>

#include "batch/account_run.h"
#include "batch/run_result.h"
#include "batch/run_outcome.h"
#include "batch/transfer/call_sites.h"
#include "drive_run/listing.h"
#include "platform/logging.h"

namespace vextral::batch {

BaiduTransferExecutor::BaiduTransferExecutor(Parts parts) : parts_(std::move(parts)) {}

TransferRun BaiduTransferExecutor::start_run(const platform::Window& window, const std::string& task_id,
                                             const runtime::CancellationToken& token) const {
    auto polling = std::chrono::milliseconds(parts_.config->current().batch_operations.polling_interval);
    run_frame::TaskReporter reporter{window, task_id, parts_.history_db, parts_.clock, kLogTarget};
    auto open = [this, reporter, token, polling](const BaiduTransferTargetAccount& account) {
        return std::make_unique<drive_run::DriveConversation>(
            open_task_conversation(*parts_.rate_limiter, *parts_.client, *parts_.clock, reporter, token, pacing_id(account),
                                   account, polling));
    };
    return TransferRun{run_frame::Run{reporter, token}, std::move(open)};
}

std::string BaiduTransferExecutor::pacing_id(const BaiduTransferTargetAccount& account) const {
    if (account.uk.value_or(0) >= 1) return pacing::pacing_account_id(static_cast<std::uint64_t>(*account.uk));
    return pacing::pacing_account_id_from_cookie(account.bduss, parts_.find_uk);
}

namespace {

using namespace transfer_sites;

// Verifies and lists one share through the reading account.
[[nodiscard]] drive_run::CallResult<ShareContext> read_share(TransferRun& run, const BaiduTransferTargetAccount& reader,
                                               const BaiduShareLink& link) {
    auto& drive = run.drive(reader);
    // The verification answer carries no errno: only a request that failed on the network is repeated.
    auto sekey = drive.call(kVerify, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
        return client.verify_share(a, link.surl, link.pwd);
    });
    if (!sekey) {
        auto why = sekey.error().message;
        return std::unexpected(drive_run::reworded(std::move(sekey.error()),
                                                   fmt::format("获取分享 sekey 失败: surl={}, error={}", link.surl, why)));
    }
    auto listed = drive_run::list_share(drive, kShareList, *sekey, link.surl);
    if (!listed) {
        auto why = listed.error().message;
        return std::unexpected(drive_run::reworded(
            std::move(listed.error()), fmt::format("获取分享文件列表失败: surl={}, error={}", link.surl, why)));
    }
    ShareContext share;
    share.sekey = std::move(*sekey);
    share.title = std::move(listed->title);
    share.uk = listed->uk;
    share.share_id = listed->share_id;
    share.list = std::move(listed->list);
    for (const auto& entry : share.list) {
        if (auto fs_id = read_fs_id(entry.fs_id)) share.fs_ids.push_back(*fs_id);
    }
    return share;
}

}  // namespace

RunResult<void> BaiduTransferExecutor::execute(const platform::Window& window, const std::string& task_id,
                                                    const std::vector<BaiduShareLink>& links,
                                                    const std::vector<BaiduTransferTargetAccount>& accounts,
                                                    const runtime::CancellationToken& token) const {
    auto run = start_run(window, task_id, token);
    const auto started_at = parts_.clock->unix_seconds();
    const auto account_count = static_cast<std::uint32_t>(accounts.size());
    run_frame::BatchCounters stats;
    stats.total = static_cast<std::uint32_t>(links.size()) * account_count;
    stats.total_files = stats.total;
    if (parts_.history_db) (void)parts_.history_db->clear_logs("batch", task_id);
    run.reporter.info(fmt::format("开始批量转存，链接数: {}, 目标账户数: {}, 总任务数: {}", links.size(), accounts.size(),
                                stats.total));
    // Every share is read through the first account; with none there is nothing to read with.
    if (accounts.empty() && !links.empty()) {
        return run.end(RunFailure::because("没有目标账户"), {.line = "没有目标账户"});
    }

    auto progress = [&] { run.reporter.emit_progress(stats, 1, 1, started_at); };
    auto cancelled = [&]() -> RunResult<void> {
        logging::warn(kLogTarget, "批量转存任务 {} 已取消", task_id);
        return run.end(run.stop());
    };
    // Once the reading account's cookies are found expired, no share can be read any more.
    auto reader_expired = [&]() -> RunResult<void> { return run.end(RunFailure::expiry()); };
    if (stats.total > 0) progress();  // "0 / total" while the first share is read

    for (const auto& link : links) {
        if (run.stopped()) return cancelled();
        if (run.expired(accounts.front())) return reader_expired();
        run.reporter.info(fmt::format("验证分享: {}", link.surl));
        auto share = read_share(run, accounts.front(), link);
        if (!share) {
            if (run.stopped() || share.error().cancelled()) return cancelled();
            if (share.error().session_expired()) {
                // The reading account's cookies no longer work: no later link
                // can be read either. The line says where it was found.
                return run.end(RunFailure::of(share.error()), {.line = share.error().message});
            }
            run.reporter.error(run.meet(share.error()).message);
            stats.errors += account_count;
            progress();
            continue;
        }
        if (share->fs_ids.empty()) {
            run.reporter.warning(fmt::format("分享 '{}' 没有文件", share->title));
            stats.skipped += account_count;
            progress();
            continue;
        }
        run.reporter.info(fmt::format("分享 '{}' 包含 {} 个文件/目录", share->title, share->fs_ids.size()));
        for (const auto& account : accounts) {
            if (run.stopped()) return cancelled();
            // Cookies found expired stay expired: the account is asked no more in this run.
            if (run.expired(account)) {
                ++stats.errors;
                run.reporter.error(fmt::format("账户 '{}' 会话已过期，未转存", account.username), link.surl);
                progress();
                continue;
            }
            run.reporter.info(fmt::format("转存到账户 '{}' 路径: {}", account.username, account.save_path), link.surl);
            run.tally = {};
            auto saved = transfer_recursive(run, account, *share, share->fs_ids, share->list, account.save_path,
                                            link.surl);
            if (run.stopped()) return cancelled();
            if (!saved) {
                // The link's transfer may have been done: its answer was lost.
                ++(saved.error().kind == RunFailure::Kind::Unconfirmed ? stats.unconfirmed : stats.errors);
            } else if (!*saved || (run.tally.saved == 0 && run.tally.conflicts_skipped > 0)) {
                // Nothing saved: every entry met a folder of its name, or stood in the save folder already.
                ++stats.skipped;
            } else {
                ++stats.success;
            }
            progress();
        }
    }
    // A run into one account ends as that account's expiry, as every single-account run does.
    if (accounts.size() == 1 && run.expired(accounts.front())) return reader_expired();
    return close_counted_run(run, stats, "批量转存", fmt::format("批量转存完成: 全部成功, 共 {}", stats.total));
}

}  // namespace vextral::batch
