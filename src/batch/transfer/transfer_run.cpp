// The share-link transfer run: each link verified and listed once through the
// first account, then saved into every account in turn.
#include <fmt/format.h>

#include "batch/executor/batch_executor.h"
#include "batch/paced_drive_call.h"
#include "batch/transfer/transfer_executor.h"
#include "pacing/errno_action.h"
#include "platform/logging.h"

namespace vextral::batch {
namespace {

using pacing::RetryError;

bool names_session_expiry(const std::string& text) { return text.find("SESSION_EXPIRED") != std::string::npos; }

}  // namespace

std::expected<ShareContext, RetryError> BaiduTransferExecutor::read_share(TransferRun& run,
                                                                         const BaiduTransferTargetAccount& reader,
                                                                         const BaiduShareLink& link) const {
    auto id = pacing_id(reader);
    // The verification answer carries no errno: only a request that failed on the network is repeated.
    auto sekey = paced_drive_call(
        paced(run, {id, "share_verify"}, "获取分享密钥", true),
        [&] { return run.client.verify_share(reader.bduss, reader.stoken, reader.bdstoken, link.surl, link.pwd); },
        [](const std::string&) { return pacing::ErrnoAction::success(); });
    if (!sekey) {
        auto error = std::move(sekey.error());
        error.message = fmt::format("获取分享 sekey 失败: surl={}, error={}", link.surl, error.message);
        return std::unexpected(std::move(error));
    }
    ShareContext share;
    share.sekey = std::move(*sekey);
    auto list_call = paced(run, {id, "share_list"}, "获取分享文件列表", true);
    for (std::int32_t page = 1;; ++page) {
        auto listed = paced_drive_call(
            list_call,
            [&] {
                return run.client.list_share_files(reader.bduss, reader.stoken, reader.bdstoken, share.sekey, link.surl,
                                                   std::nullopt, std::nullopt, std::nullopt, page);
            },
            [](const file_api::BaiduShareListResponse& answer) { return pacing::classify_errno(answer.errno_code); });
        if (!listed) {
            auto error = std::move(listed.error());
            error.message = fmt::format("获取分享文件列表失败: surl={}, error={}", link.surl, error.message);
            return std::unexpected(std::move(error));
        }
        if (page == 1) {
            share.title = listed->title;
            share.uk = listed->uk;
            share.share_id = listed->share_id;
        }
        for (auto& entry : listed->list) {
            if (auto fs_id = read_fs_id(entry.fs_id)) share.fs_ids.push_back(*fs_id);
            share.list.push_back(std::move(entry));
        }
        if (!listed->page_full) return share;
    }
}

TransferResult<void> BaiduTransferExecutor::execute(const platform::Window& window, const std::string& task_id,
                                                    const std::vector<BaiduShareLink>& links,
                                                    const std::vector<BaiduTransferTargetAccount>& accounts,
                                                    const runtime::CancellationToken& token) const {
    auto run = start_run(window, task_id, token);
    const auto started_at = parts_.clock->unix_seconds();
    const auto account_count = static_cast<std::uint32_t>(accounts.size());
    BatchCounters stats;
    stats.total = static_cast<std::uint32_t>(links.size()) * account_count;
    stats.total_files = stats.total;
    if (parts_.history_db) (void)parts_.history_db->clear_logs("batch", task_id);
    run.log("info", fmt::format("开始批量转存，链接数: {}, 目标账户数: {}, 总任务数: {}", links.size(), accounts.size(),
                                stats.total));
    // Every share is read through the first account; with none there is nothing to read with.
    if (accounts.empty() && !links.empty()) return std::unexpected(std::string("没有目标账户"));

    bool expiry_told = false;
    auto tell_expiry = [&] {
        if (expiry_told) return;
        expiry_told = true;
        emit_session_expired(window);
    };
    auto progress = [&] { run.reporter.emit_progress(stats, 1, 1, started_at); };
    auto cancelled = [&]() -> TransferResult<void> {
        logging::warn(kLogTarget, "批量转存任务 {} 已取消", task_id);
        run.log("warning", std::string(kRunCancelledText));
        return std::unexpected(std::string(kRunCancelledText));
    };

    for (const auto& link : links) {
        if (run.stopped()) return cancelled();
        run.log("info", fmt::format("验证分享: {}", link.surl));
        auto share = read_share(run, accounts.front(), link);
        if (!share) {
            if (run.stopped()) return cancelled();
            run.log("error", share.error().message);
            if (names_session_expiry(share.error().message)) {
                // The reading account's cookies no longer work: no later link can be read either.
                tell_expiry();
                return std::unexpected(std::string(kSessionExpiredText));
            }
            stats.errors += account_count;
            progress();
            continue;
        }
        if (share->fs_ids.empty()) {
            run.log("warning", fmt::format("分享 '{}' 没有文件", share->title));
            stats.skipped += account_count;
            progress();
            continue;
        }
        run.log("info", fmt::format("分享 '{}' 包含 {} 个文件/目录", share->title, share->fs_ids.size()));
        for (const auto& account : accounts) {
            if (run.stopped()) return cancelled();
            run.log("info", fmt::format("转存到账户 '{}' 路径: {}", account.username, account.save_path), link.surl);
            run.session_expired = false;
            auto saved = transfer_recursive(run, account, *share, share->fs_ids, share->list, account.save_path,
                                            link.surl);
            if (run.stopped()) return cancelled();
            saved ? ++stats.success : ++stats.errors;
            if (run.session_expired) tell_expiry();
            progress();
        }
    }
    if (stats.errors != 0) {
        run.log("error", fmt::format("批量转存完成: 成功 {}, 失败 {}, 共 {}", stats.success, stats.errors, stats.total));
    } else {
        run.log("success", fmt::format("批量转存完成: 全部成功, 共 {}", stats.total));
    }
    return {};
}

}  // namespace vextral::batch
