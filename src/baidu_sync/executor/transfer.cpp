#include "baidu_sync/executor/transfer.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "drive_run/task_wait.h"
#include "file_api/errno_message.h"
#include "file_api/transfer_answer.h"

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

// What the drive did with one batch: the files it refused because the target
// folder holds entries of their names (the run's overwrite could not replace
// them), and the files a failure left unsaved, with the failure.
struct BatchResult {
    Batch conflicts;
    Batch failed;
    std::optional<CallFailure> failure;

    bool saved(const SourceFile* file) const {
        return std::find(conflicts.begin(), conflicts.end(), file) == conflicts.end() &&
               std::find(failed.begin(), failed.end(), file) == failed.end();
    }
};

// A share's batch, sent until the drive names no conflicts: the files it
// refused for their names are left out and the rest, unless said saved, sent
// again. Each round leaves out at least one file, so the rounds end.
BatchResult send_share_batch(SyncRun& run, const SyncDirJob& job, Batch batch) {
    BatchResult result;
    const auto& share = run.share;
    for (;;) {
        std::vector<std::int64_t> ids;
        std::vector<std::string> names;
        for (const auto* file : batch) {
            ids.push_back(*read_fs_id(file->fs_id));
            names.push_back(file->name);
        }
        auto answer = run.drive.call(sites::kShareTransfer, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return client.transfer_share_files(a, {.surl = share.surl,
                                                  .sekey = share.sekey,
                                                  .share_id = share.share_id,
                                                  .sharer_uk = share.sharer_uk,
                                                  .fs_ids = ids,
                                                  .save_path = job.target_dir});
        });
        if (!answer) {
            result.failure = std::move(answer.error());
            result.failed = std::move(batch);
            return result;
        }
        if (answer->errno_code == 0) {
            // A stop while the drive still saves leaves the batch unconfirmed: it is
            // booked failed, and the run ends at its next check.
            if (answer->task_id >= 1) {
                if (auto done = drive_task_done(run.drive, answer->task_id); !done) {
                    result.failure = std::move(done.error());
                    result.failed = std::move(batch);
                }
            }
            return result;
        }
        // The site hands back no other refusal than named conflicts.
        auto outcomes = file_api::entry_outcomes(*answer, names);
        Batch rest;
        const auto named_before = result.conflicts.size();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (outcomes[i] == file_api::EntryOutcome::Conflict) result.conflicts.push_back(batch[i]);
            if (outcomes[i] == file_api::EntryOutcome::Unsaid) rest.push_back(batch[i]);
        }
        if (result.conflicts.size() == named_before) {
            // The drive named none of what was sent: nothing tells what became of it.
            result.failure = CallFailure::because(
                fmt::format("{}: {}", sites::kShareTransfer.label, file_api::transfer_refusal(*answer)));
            result.failed = std::move(batch);
            return result;
        }
        if (rest.empty()) return result;
        batch = std::move(rest);
    }
}

BatchResult send_batch(SyncRun& run, const SyncDirJob& job, const Batch& batch) {
    const auto& type = run.task.sync_type;
    if (type == "share") return send_share_batch(run, job, batch);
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
    if (!answer) return {{}, batch, std::move(answer.error())};
    return {};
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
        auto sent = send_batch(run, job, batch);
        if (!sent.conflicts.empty()) {
            const auto why = file_api::errno_message(file_api::kNameTaken);
            std::vector<std::string> names;
            for (const auto* file : sent.conflicts) names.push_back(file->name);
            run.reporter.error(fmt::format("{}，未能覆盖: {}", why, fmt::join(names, ", ")));
            for (const auto* file : sent.conflicts) record(run, job, *file, why);
            out.failed += static_cast<std::uint32_t>(sent.conflicts.size());
        }
        for (const auto* file : batch) {
            if (!sent.saved(file)) continue;
            record(run, job, *file, std::nullopt);
            ++out.transferred;
            out.saved.push_back(file);
        }
        const auto& failure = sent.failure;
        if (failure && failure->cancelled()) {
            // What the stop met did not go out: those files are neither saved nor failed.
            out.end = run_frame::RunFailure::stop();
            break;
        }
        if (!failure) continue;
        for (const auto* file : sent.failed) record(run, job, *file, failure->message);
        out.failed += static_cast<std::uint32_t>(sent.failed.size());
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
