#pragma once
// One run of a sync task: what it was given, what preparation found, and what
// it did so far. Built anew for every run and never shared with another; only
// the target tree (TargetTree, loading several trees at once) reads it from
// several threads, through the drive conversation, the reporter and the
// atomic counters.
//
// Every drive request of a sync run is a call of the run's drive conversation
// at one of the sites below: the shared rate limiter under the run's key
// ("baidu:{uk}" and the site's API word), the retry rule with 3 retries, and
// the site's label, accepted errnos, judgement and log choice. The run's code
// names a site and never paces, retries or classifies by itself. The calls,
// retries and limiter waits are counted for the run's execution-log row.
//
// The live log of a run: every line the user sees is sent at once as the
// event "baidu-sync-log-{task id}" ({task_id, timestamp, level, message} in
// that order), stored as a "sync" line of the task log table, and written to
// the system log as "[同步:{task id}] {message}". It never fails: a line that
// cannot be stored still goes out as the event and to the system log.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baidu_sync/rule_engine.h"
#include "baidu_sync/sync_db.h"
#include "baidu_sync/sync_task.h"
#include "drive_run/call_failure.h"
#include "drive_run/call_site.h"
#include "drive_run/drive_conversation.h"
#include "file_api/file_api_client.h"
#include "platform/event_hub.h"
#include "run_frame/run.h"
#include "run_frame/task_events.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::baidu_sync::executor {

using drive_run::CallFailure;
using drive_run::CallResult;
using drive_run::CallSite;
using drive_run::DriveConversation;

namespace sites {

inline constexpr CallSite listing(std::string_view label) {
    return {.label = label, .api_key = "file_list", .missing_folder_is_answer = true};
}
inline constexpr CallSite write(std::string_view label, std::string_view api, bool run_log = false) {
    return {.label = label, .api_key = api, .run_log = run_log};
}
// A folder that is there already is a success.
inline constexpr CallSite creation(std::string_view label) {
    auto site = write(label, "create_folder");
    site.existing_folder_is_success = true;
    return site;
}

inline constexpr CallSite kBdstoken{.label = "获取bdstoken", .api_key = "get_bdstoken"};
inline constexpr CallSite kShareKey{.label = "获取分享密钥", .api_key = "share_verify"};
inline constexpr CallSite kShareIdentity{.label = "获取分享根目录（获取 share_id/uk）", .api_key = "share_list"};
inline constexpr CallSite kShareList{.label = "获取分享文件列表", .api_key = "share_list"};
inline constexpr CallSite kFriendList{.label = "获取好友文件列表", .api_key = "mbox_msg_shareinfo"};
inline constexpr CallSite kGroupList{.label = "获取群组文件列表", .api_key = "mbox_group_shareinfo"};
inline constexpr CallSite kTreeList = listing("获取目标目录文件列表");
inline constexpr CallSite kFolderCheck = listing("检查目录是否存在");
inline constexpr CallSite kFolderCreate = creation("创建目录");
inline constexpr CallSite kEmptyFolderCheck = listing("检查目录是否存在");
inline constexpr CallSite kEmptyFolderCreate = creation("创建空目录");
// Files refused for names the target folder holds come back to be named.
inline constexpr CallSite kShareTransfer = [] {
    auto site = write("转存分享文件", "share_transfer", true);
    site.transfer_judgement = true;
    site.conflicts_are_answer = true;
    return site;
}();
inline constexpr CallSite kFriendTransfer = write("转存好友文件", "mbox_msg_transfer", true);
inline constexpr CallSite kGroupTransfer = write("转存群组文件", "mbox_group_transfer", true);
inline constexpr CallSite kRename = write("重命名", "filemanager");
inline constexpr CallSite kDeleteRuleList = listing("获取目标目录文件列表(删除规则)");
inline constexpr CallSite kDeleteFile = write("删除文件", "filemanager");
inline constexpr CallSite kMirrorList = listing("获取目标目录(镜像删除)");
inline constexpr CallSite kMirrorDelete = write("镜像删除", "filemanager");
// What a deletion or a transfer whose answer was lost did shows in its folder.
inline constexpr CallSite kWriteCheck = listing("核对未收到应答的提交");

}  // namespace sites

// The requests whose answers need more than the site's judge.

// The account's bdstoken; an answer without one fails.
[[nodiscard]] CallResult<file_api::BdsTokenResponse> read_bdstoken(DriveConversation& drive);

// A folder at `site` (a creation site): a lost answer is simply sent again,
// since a folder that is there already counts as made.
[[nodiscard]] CallResult<file_api::CreateFolderResponse> create_folder(DriveConversation& drive, const CallSite& site,
                                                                       const std::string& path);

// A drive task of the run, followed to its end: a task that failed, or whose
// end could not be learnt, is the failure with its reason. A stop during the
// wait ends as the stop with `drive_task_running`: the drive goes on with the
// work, so the caller books it unconfirmed, neither done nor failed.
[[nodiscard]] CallResult<void> drive_task_done(DriveConversation& drive, std::int64_t taskid);

// How a deletion the drive took ended: the paths a lost answer left unsettled
// (their folder could not be read), neither deleted nor failed; and, when the
// drive's task failed or its end could not be learnt, why (every path failed).
struct DeletionOutcome {
    std::vector<std::string> unsettled;
    std::optional<CallFailure> task_failure;
};

// Deletes `paths` at `site` and follows the drive's task to its end. A lost
// answer is settled by reading the paths' folders: a path gone was deleted,
// one still there is sent again. The failure is the request's own, or a stop
// or an expiry during the task's wait (a stop with drive_task_running).
[[nodiscard]] CallResult<DeletionOutcome> delete_paths(DriveConversation& drive, const CallSite& site,
                                                       std::vector<std::string> paths);

// The run's live log.
inline constexpr std::string_view kLogTarget = "vextral::baidu_sync::executor";

[[nodiscard]] run_frame::TaskReporter sync_run_log(platform::Window window, std::shared_ptr<run_frame::TaskHistoryDb> history,
                                                   std::shared_ptr<runtime::Clock> clock, std::string task_id);

// What the run's sources hold, by content: the md5 of every file the walk
// listed, also of those the age filter or an exclusion leaves out. Mirror
// deletion never deletes a copy of any of it, wherever the copy lies, so a
// file the sharer moved keeps its old copy until its new one is saved.
// Kept as 64-bit hashes of the md5 as compared (without case): a collision
// keeps a file, it never deletes one.
class SourceContent {
public:
    void add(std::string_view md5);
    // Once every file is added; holds() answers only after it.
    void seal();
    bool holds(std::string_view md5) const;

private:
    std::vector<std::uint64_t> hashes_;
};

// The file records of a run on their way to the store. A job's records stay in
// memory only until the job ends; then they go to a temporary file that was
// unlinked as it was made, so a run over a hundred thousand files never holds
// its records whole and leaves nothing behind, whatever way it ends. At the end
// of the run they stream into the store in one transaction.
class RecordSpool {
public:
    RecordSpool();
    RecordSpool(const RecordSpool&) = delete;
    RecordSpool& operator=(const RecordSpool&) = delete;

    void add(SyncFileRecord record);
    // The records added so far leave memory.
    void flush();
    // All records ever added, in the order added.
    std::size_t count() const { return spooled_ + pending_.size(); }
    // Streams every record into the store; the spool is empty afterwards.
    [[nodiscard]] DbResult<void> store(BaiduSyncDb& db);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;  // none: the records stay in memory
    bool file_failed_ = false;  // a write failed: the file takes no more
    std::vector<SyncFileRecord> pending_;
    std::size_t spooled_ = 0;  // whole lines in the file
};

struct FileCounts {
    std::uint32_t files_new = 0;
    std::uint32_t files_skipped = 0;
    std::uint32_t files_deleted = 0;
    std::uint32_t files_failed = 0;
    std::uint32_t files_renamed = 0;
    // Written, but the drive's answer was lost (or a stop came during its
    // task) and no check settled it: neither new, deleted nor failed.
    std::uint32_t files_unconfirmed = 0;
};

// Milliseconds of the monotonic clock.
struct PhaseTimes {
    std::uint64_t list_files_ms = 0;
    std::uint64_t md5_dedup_ms = 0;
    std::uint64_t transfer_ms = 0;
    std::uint64_t rename_ms = 0;
    std::uint64_t delete_ms = 0;
    std::uint64_t mirror_sync_ms = 0;
};

// A share source as preparation found it; all empty for friend and group tasks.
struct ShareContext {
    std::string surl;
    std::string sekey;
    std::int64_t share_id = 0;
    std::int64_t sharer_uk = 0;
};

// What a sync run's drive conversation is made of; its clock is the run's own.
struct SyncRunParts {
    pacing::ApiRateLimiter& limiter;
    const file_api::FileApiClient& client;
    std::chrono::milliseconds polling_interval;
    // Where deletions are booked before they go out; none: at the run's end only.
    BaiduSyncDb* db = nullptr;
};

struct SyncRun : run_frame::Run {
    SyncRun(const BaiduSyncTask& task, std::string execution_id, run_frame::TaskReporter log, runtime::CancellationToken token,
            const SyncRunParts& parts);
    SyncRun(const SyncRun&) = delete;
    SyncRun& operator=(const SyncRun&) = delete;

    const BaiduSyncTask& task;
    const std::string execution_id;
    const std::chrono::milliseconds polling_interval;
    BaiduSyncDb* const db;
    drive_run::CallCounters api;  // what the execution-log row reports of the run's requests
    DriveConversation drive;

    // Filled by preparation.
    std::int64_t account_uk = 0;
    std::string username;
    ShareContext share;
    std::optional<RuleEngine> rules;
    // Why mirror deletion deletes nothing in this run, when preparation
    // already knows (overlapping targets, a changed source): the warning line.
    std::optional<std::string> mirror_withheld;

    // What the run did, kept also when it fails part way.
    FileCounts counts;
    PhaseTimes phases;
    RecordSpool records;
    bool processing_started = false;
    // Filled by the walk, sealed before the jobs run.
    SourceContent content;

    const RuleEngine& rule_engine() const { return *rules; }
};

// Milliseconds elapsed on `clock` since `since`, whole.
std::uint64_t elapsed_ms(const runtime::Clock& clock, runtime::Clock::TimePoint since);

// Adds the time of the enclosing scope to one phase.
class PhaseTimer {
public:
    PhaseTimer(const runtime::Clock& clock, std::uint64_t& phase) : clock_(clock), phase_(phase), start_(clock.now()) {}
    ~PhaseTimer() { phase_ += elapsed_ms(clock_, start_); }
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    const runtime::Clock& clock_;
    std::uint64_t& phase_;
    runtime::Clock::TimePoint start_;
};

// What ends a sync run early (a step answers RunResult<void>): a stop, or a
// failure of its kind. An expired session ends a sync run with the words its
// row keeps, and the frame tells the interface once.
using run_frame::RunFailure;
using run_frame::RunResult;
[[nodiscard]] std::unexpected<RunFailure> run_failure(const CallFailure& failure);
inline std::unexpected<RunFailure> run_cancelled() { return std::unexpected(RunFailure::stop()); }
// Notes a stop that came while a drive task of the run went on: the run then
// ends saying so.
void note_stopped_waiting(SyncRun& run, const CallFailure& failure);
inline std::unexpected<RunFailure> run_failed(std::string why) { return std::unexpected(RunFailure::because(std::move(why))); }

// A file record as a step fills it (its file, paths, status, error and
// operation), stamped with the run's ids and times; its drive path is its
// target path, and a record that does not say it is of a folder is of a file.
SyncFileRecord build_file_record(const SyncRun& run, SyncFileRecord record);

}  // namespace vextral::baidu_sync::executor
