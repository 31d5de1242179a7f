#include "baidu_sync/executor/transfer.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "drive_run/drive_path.h"
#include "drive_run/listing.h"
#include "drive_run/same_name.h"
#include "file_api/errno_message.h"
#include "file_api/transfer_answer.h"

namespace vextral::baidu_sync::executor {
namespace {

using Batch = std::vector<const SourceFile*>;

constexpr std::int32_t kCheckPageSize = 1000;

void record(SyncRun& run, const SyncDirJob& job, const SourceFile& file, std::optional<std::string> error,
            std::string_view status = {}) {
    if (status.empty()) status = error ? "failed" : "success";
    run.records.add(build_file_record(run, {.filename = file.name,
                                            .md5 = file.md5.empty() ? std::nullopt : std::optional(file.md5),
                                            .file_size = file.size,
                                            .source_path = job.source_path(file),
                                            .target_path = job.target_path(file),
                                            .status = std::string(status),
                                            .error_message = std::move(error),
                                            .operation_type = "transfer"}));
}

// How one batch's request ended, file by file.
struct SentBatch {
    Batch saved;                         // said saved, or found in the target by a lost answer's check
    Batch unsettled;                     // a lost answer's check could not tell
    Batch conflicts;                     // refused: the target holds entries of their names
    Batch sent;                          // the files of the last request
    std::optional<CallFailure> failure;  // of `sent`; none when the drive saved them
};

// After a lost answer: a file whose content (its md5, else its name and size)
// is in the target now arrived, since only files the target did not hold are
// sent; one whose name is not there goes again; any other is unsettled.
enum class Arrival { Saved, Absent, Unsure };
// `held` is keyed by name_key: the name as the drive tells names apart.
Arrival arrival(const SourceFile& file, const std::map<std::string, const file_api::FileItem*>& held) {
    auto it = held.find(drive_run::name_key(file.name));
    if (it == held.end()) return Arrival::Absent;
    const auto& entry = *it->second;
    if (entry.isdir == 1) return Arrival::Unsure;
    if (!file.md5.empty() && !entry.md5.empty()) {
        return drive_run::same_md5(file.md5, entry.md5) ? Arrival::Saved : Arrival::Unsure;
    }
    return entry.size == file.size ? Arrival::Saved : Arrival::Unsure;
}

// One request for `pending`, its lost answer checked against the target
// folder; friend, group and share transfers that answer with a drive task
// are followed to its end. A refusal the site hands back (a share's named
// conflicts) is returned for the caller to read.
template <typename Request>
auto send_checked(SyncRun& run, const SyncDirJob& job, const CallSite& site, Batch& pending, SentBatch& out,
                  Request&& request) {
    auto before_resend = [&] {
        // Read whole: a name missed beyond a short page would be sent twice.
        auto listed = drive_run::list_folder(run.drive, sites::kWriteCheck, job.target_dir, kCheckPageSize,
                                             drive_run::PageEnd::EmptyPage);
        if (!listed) {
            // The folder cannot be read: nobody can tell what arrived.
            out.unsettled.insert(out.unsettled.end(), pending.begin(), pending.end());
            pending.clear();
            return false;
        }
        std::map<std::string, const file_api::FileItem*> held;
        for (const auto& entry : *listed) held.emplace(drive_run::name_key(entry.server_filename), &entry);
        Batch again;
        for (const auto* file : pending) {
            switch (arrival(*file, held)) {
                case Arrival::Saved: out.saved.push_back(file); break;
                case Arrival::Absent: again.push_back(file); break;
                case Arrival::Unsure: out.unsettled.push_back(file); break;
            }
        }
        pending = std::move(again);
        return !pending.empty();
    };
    auto answer = run.drive.write(site, request, before_resend);
    using Refusal = std::remove_cvref_t<decltype(**answer)>;
    if (!answer && answer.error().unconfirmed()) {
        // Lost with nothing to list it by.
        out.unsettled.insert(out.unsettled.end(), pending.begin(), pending.end());
        pending.clear();
    }
    out.sent = pending;
    if (!answer) {
        out.failure = std::move(answer.error());
        return std::optional<Refusal>{};
    }
    if (!*answer) {
        out.sent.clear();  // the check settled every file
        return std::optional<Refusal>{};
    }
    if ((*answer)->errno_code != 0) return std::optional<Refusal>(std::move(**answer));
    // A stop while the drive still saves leaves the batch unconfirmed, and the run ends.
    if ((*answer)->task_id >= 1) {
        if (auto done = drive_task_done(run.drive, (*answer)->task_id); !done) out.failure = std::move(done.error());
    }
    return std::optional<Refusal>{};
}

// A share's batch, sent until the drive names no conflicts: the files it
// refused for their names are left out and the rest, unless said saved, sent
// again. Each round leaves out at least one file, so the rounds end.
SentBatch send_share_batch(SyncRun& run, const SyncDirJob& job, const Batch& batch) {
    SentBatch out;
    Batch pending = batch;
    const auto& share = run.share;
    for (;;) {
        auto refused = send_checked(run, job, sites::kShareTransfer, pending, out,
                                    [&](const file_api::FileApiClient& client, const file_api::Account& a) {
                                        std::vector<std::int64_t> ids;
                                        for (const auto* file : pending) ids.push_back(*read_fs_id(file->fs_id));
                                        return client.transfer_share_files(a, {.surl = share.surl,
                                                                              .sekey = share.sekey,
                                                                              .share_id = share.share_id,
                                                                              .sharer_uk = share.sharer_uk,
                                                                              .fs_ids = ids,
                                                                              .save_path = job.target_dir});
                                    });
        if (!refused) return out;
        // The site hands back no other refusal than named conflicts.
        std::vector<std::string> names;
        for (const auto* file : out.sent) names.push_back(file->name);
        auto outcomes = file_api::entry_outcomes(*refused, names);
        Batch conflicts, saved, rest;
        for (std::size_t i = 0; i < out.sent.size(); ++i) {
            if (outcomes[i] == file_api::EntryOutcome::Conflict) conflicts.push_back(out.sent[i]);
            if (outcomes[i] == file_api::EntryOutcome::Saved) saved.push_back(out.sent[i]);
            if (outcomes[i] == file_api::EntryOutcome::Unsaid) rest.push_back(out.sent[i]);
        }
        if (conflicts.empty()) {
            // The drive named none of what was sent: nothing tells what became of it.
            out.failure = CallFailure::because(
                fmt::format("{}: {}", sites::kShareTransfer.label, file_api::transfer_refusal(*refused)));
            return out;
        }
        out.conflicts.insert(out.conflicts.end(), conflicts.begin(), conflicts.end());
        out.saved.insert(out.saved.end(), saved.begin(), saved.end());
        out.sent.clear();
        if (rest.empty()) return out;
        pending = std::move(rest);
    }
}

// One batch's request. Friend and group files are asked for by the message
// that shared them: one call, whose site and request the source names.
SentBatch send_batch(SyncRun& run, const SyncDirJob& job, const Batch& batch) {
    const auto& type = run.task.sync_type;
    if (type == "share") return send_share_batch(run, job, batch);
    SentBatch out;
    Batch pending = batch;
    const auto& message = job.message;
    const bool from_friend = type == "friend";
    send_checked(run, job, from_friend ? sites::kFriendTransfer : sites::kGroupTransfer, pending, out,
                 [&](const file_api::FileApiClient& client, const file_api::Account& a) {
                     std::vector<std::string> ids;
                     for (const auto* file : pending) ids.push_back(file->fs_id);
                     if (from_friend) {
                         return client.transfer_friend_files(
                             a, {.from_uk = *message.from_uk, .to_uk = run.account_uk, .msg_id = message.msg_id,
                                 .fs_ids = std::move(ids), .save_path = job.target_dir, .ondup = "overwrite"});
                     }
                     return client.transfer_group_files(
                         a, {.from_uk = *message.from_uk, .msg_id = message.msg_id, .gid = message.gid,
                             .fs_ids = std::move(ids), .save_path = job.target_dir, .ondup = "overwrite"});
                 });
    return out;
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
        auto book_saved = [&](const Batch& files) {
            for (const auto* file : files) record(run, job, *file, std::nullopt);
            out.transferred += static_cast<std::uint32_t>(files.size());
            out.saved.insert(out.saved.end(), files.begin(), files.end());
        };
        auto book_unconfirmed = [&](const Batch& files) {
            for (const auto* file : files) {
                run.reporter.warning(drive_run::unconfirmed_item_line(job.target_path(*file)));
                record(run, job, *file, std::string(file_api::kUnconfirmedText), "unconfirmed");
            }
            out.unconfirmed += static_cast<std::uint32_t>(files.size());
        };
        book_saved(sent.saved);
        book_unconfirmed(sent.unsettled);
        if (!sent.conflicts.empty()) {
            const auto why = file_api::errno_message(file_api::kNameTaken);
            std::vector<std::string> names;
            for (const auto* file : sent.conflicts) names.push_back(file->name);
            run.reporter.error(fmt::format("{}，未能覆盖: {}", why, fmt::join(names, ", ")));
            for (const auto* file : sent.conflicts) record(run, job, *file, why);
            out.failed += static_cast<std::uint32_t>(sent.conflicts.size());
        }
        const auto& failure = sent.failure;
        if (failure && failure->drive_task_running) {
            // A stop while the drive still ran the batch's task: the drive goes
            // on with it, so its files are unconfirmed, and the run ends here.
            book_unconfirmed(sent.sent);
            note_stopped_waiting(run, *failure);
            out.end = run_frame::RunFailure::stop(true);
            break;
        }
        if (failure && failure->cancelled()) {
            // What the stop met did not go out: those files are neither saved nor failed.
            out.end = run_frame::RunFailure::stop();
            break;
        }
        if (!failure) {
            book_saved(sent.sent);
            continue;
        }
        for (const auto* file : sent.sent) record(run, job, *file, failure->message);
        out.failed += static_cast<std::uint32_t>(sent.sent.size());
        if (!sent.sent.empty()) log_failed_batch(run, job, failure->message);
        if (run.stopped()) {
            out.end = run_frame::RunFailure::stop();
            break;
        }
        if (failure->session_expired()) {
            out.end = run_frame::RunFailure::of(*failure);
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
    if (!out.end && !out.stop && (out.failed > 0 || out.unconfirmed > 0)) {
        auto line = fmt::format("转存完成：成功 {} 个，失败 {} 个", out.transferred, out.failed);
        if (out.unconfirmed > 0) line += fmt::format("，未确认 {} 个", out.unconfirmed);
        run.reporter.warning(line);
    }
    return out;
}

}  // namespace vextral::baidu_sync::executor
