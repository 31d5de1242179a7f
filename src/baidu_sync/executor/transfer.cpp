#include "baidu_sync/executor/transfer.h"

#include <fmt/format.h>

#include "drive_run/task_wait.h"
#include "file_api/errno_message.h"

namespace vextral::baidu_sync::executor {
namespace {

using Batch = std::vector<const SourceFile*>;

void record(SyncRun& run, const SyncDirJob& job, const SourceFile& file, std::optional<std::string> error) {
    run.records.add(build_file_record(run, {.filename = file.name,
                                            .md5 = file.md5.empty() ? std::nullopt : std::optional(file.md5),
                                            .file_size = file.size,
                                            .source_path = job.source_path(file),
                                            .target_path = job.target_path(file),
                                            .status = error ? "failed" : "success",
                                            .error_message = std::move(error),
                                            .operation_type = "transfer"}));
}

// One batch's request; none when the drive saved it all, else the failure.
std::optional<CallFailure> send_batch(SyncRun& run, const SyncDirJob& job, const Batch& batch) {
    const auto& type = run.task.sync_type;
    if (type == "share") {
        std::vector<std::int64_t> ids;
        for (const auto* file : batch) ids.push_back(*read_fs_id(file->fs_id));
        const auto& share = run.share;
        auto answer = run.drive.call(sites::kShareTransfer, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return client.transfer_share_files(a, {.surl = share.surl,
                                                  .sekey = share.sekey,
                                                  .share_id = share.share_id,
                                                  .sharer_uk = share.sharer_uk,
                                                  .fs_ids = ids,
                                                  .save_path = job.target_dir});
        });
        if (!answer) return std::move(answer.error());
        // A stop while the drive still saves leaves the batch unconfirmed: it is
        // booked failed, and the run ends at its next check.
        if (answer->task_id >= 1) {
            if (auto done = drive_task_done(run.drive, answer->task_id); !done) return std::move(done.error());
        }
        return std::nullopt;
    }
    std::vector<std::string> ids;
    for (const auto* file : batch) ids.push_back(file->fs_id);
    const auto& message = job.message;
    auto answer = type == "friend"
                      ? run.drive.call(sites::kFriendTransfer,
                                       [&](const file_api::FileApiClient& client, const file_api::Account& a) {
                                           return client.transfer_friend_files(a, {.from_uk = *message.from_uk,
                                                                                  .to_uk = run.account_uk,
                                                                                  .msg_id = message.msg_id,
                                                                                  .fs_ids = ids,
                                                                                  .save_path = job.target_dir,
                                                                                  .ondup = "overwrite"});
                                       })
                      : run.drive.call(sites::kGroupTransfer,
                                       [&](const file_api::FileApiClient& client, const file_api::Account& a) {
                                           return client.transfer_group_files(a, {.from_uk = *message.from_uk,
                                                                                 .msg_id = message.msg_id,
                                                                                 .gid = message.gid,
                                                                                 .fs_ids = ids,
                                                                                 .save_path = job.target_dir,
                                                                                 .ondup = "overwrite"});
                                       });
    if (!answer) return std::move(answer.error());
    return std::nullopt;
}

// A friend or group folder that names no sharer cannot be asked for.
bool lacks_sharer(const SyncRun& run, const SyncDirJob& job) {
    return run.task.sync_type != "share" && (job.message.msg_id.empty() || !job.message.from_uk);
}

void log_failed_batch(const SyncRun& run, const SyncDirJob& job, const std::string& message) {
    const auto& type = run.task.sync_type;
    if (type == "share") {
        run.reporter.error(fmt::format("转存批次失败: {}", message));
    } else if (type == "friend") {
        run.reporter.error(fmt::format("转存好友文件失败 (msg_id={}): {}", job.message.msg_id, message));
    } else {
        run.reporter.error(fmt::format("转存群组文件失败 (msg_id={}, gid={}): {}", job.message.msg_id, job.message.gid, message));
    }
}

}  // namespace

bool stops_transfers(std::int32_t errno_code, std::string_view show_msg) {
    if (errno_code == -10 || errno_code == -19 || errno_code == 130) return true;
    if (errno_code != 12) return false;
    for (std::string_view word : {"剩余空间不足", "空间不足", "转存文件数超限"}) {
        if (show_msg.find(word) != std::string_view::npos) return true;
    }
    return false;
}

TransferOutcome transfer_files_in_batches(SyncRun& run, const SyncDirJob& job, const std::vector<const SourceFile*>& files) {
    TransferOutcome out;
    const auto size = static_cast<std::size_t>(run.task.transfer_batch_size);
    const auto batches = (files.size() + size - 1) / size;
    for (std::size_t b = 0; b < batches; ++b) {
        if (run.stopped()) {
            out.end = run_frame::RunFailure::stop();
            break;
        }
        Batch batch;
        for (auto i = b * size; i < std::min(files.size(), (b + 1) * size); ++i) {
            // An id the share cannot take is the file's own failure, not the batch's.
            if (run.task.sync_type == "share" && !read_fs_id(files[i]->fs_id)) {
                record(run, job, *files[i], fmt::format("无效的 fs_id: {}", files[i]->fs_id));
                ++out.failed;
                continue;
            }
            batch.push_back(files[i]);
        }
        if (batch.empty()) continue;
        if (lacks_sharer(run, job)) {
            for (const auto* file : batch) record(run, job, *file, std::string("from_uk 缺失"));
            out.failed += static_cast<std::uint32_t>(batch.size());
            continue;
        }
        run.reporter.info(fmt::format("转存批次 {}/{}：{} 个文件 → {}", b + 1, batches, batch.size(), job.target_dir));
        auto failure = send_batch(run, job, batch);
        if (failure && failure->cancelled()) {
            // Nothing went out: the files are neither saved nor failed.
            out.end = run_frame::RunFailure::stop();
            break;
        }
        for (const auto* file : batch) record(run, job, *file, failure ? std::optional(failure->message) : std::nullopt);
        if (!failure) {
            out.transferred += static_cast<std::uint32_t>(batch.size());
            out.saved.insert(out.saved.end(), batch.begin(), batch.end());
            continue;
        }
        out.failed += static_cast<std::uint32_t>(batch.size());
        log_failed_batch(run, job, failure->message);
        // A stop while the drive still ran the batch's task: unconfirmed, so failed, and the run ends here.
        if (run.stopped()) {
            out.end = run_frame::RunFailure::stop();
            break;
        }
        if (failure->session_expired()) {
            out.end = run_frame::RunFailure::because(failure->message);
            break;
        }
        if (stops_transfers(failure->last_errno, failure->last_show_msg.empty()
                                                     ? file_api::errno_message(failure->last_errno)
                                                     : failure->last_show_msg)) {
            out.stop = true;
            break;
        }
    }
    // Only a run that went through every batch closes with it, and only when something failed.
    if (!out.end && !out.stop && out.failed > 0) {
        run.reporter.warning(fmt::format("转存完成：成功 {} 个，失败 {} 个", out.transferred, out.failed));
    }
    return out;
}

}  // namespace vextral::baidu_sync::executor
