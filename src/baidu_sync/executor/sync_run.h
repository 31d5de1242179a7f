#pragma once
// One run of a sync task: what it was given, what preparation found, and what
// it did so far. Built anew for every run and never shared with another; only
// the target tree cache reads it from several threads at once, through the
// drive calls, the run log and the atomic counters.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "baidu_sync/executor/call_sites.h"
#include "baidu_sync/executor/record_spool.h"
#include "baidu_sync/executor/run_log.h"
#include "baidu_sync/executor/source_content.h"
#include "baidu_sync/rule_engine.h"
#include "baidu_sync/sync_task.h"
#include "run_frame/run.h"
#include "runtime/cancellation_token.h"
#include "runtime/clock.h"

namespace vextral::baidu_sync::executor {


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
    // A stop came while a drive task of the run went on: the run ends saying so.
    bool stopped_waiting = false;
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
// failed step with its own text. An expired session ends a sync run as a
// failed step: the run's row keeps the words of the request that met it, and
// the frame tells the interface once.
using run_frame::RunFailure;
using run_frame::RunResult;
[[nodiscard]] std::unexpected<RunFailure> run_failure(const CallFailure& failure);
inline std::unexpected<RunFailure> run_cancelled() { return std::unexpected(RunFailure::stop()); }
// Notes a stop that came while a drive task of the run went on: the run then
// ends saying so.
void note_stopped_waiting(SyncRun& run, const CallFailure& failure);
inline std::unexpected<RunFailure> run_failed(std::string why) { return std::unexpected(RunFailure::because(std::move(why))); }

// The fields of one file record; build_file_record adds the run's ids and times.
struct RecordFields {
    std::string filename;
    std::optional<std::string> new_name;
    std::optional<std::string> md5;
    std::int64_t file_size = 0;
    std::optional<std::string> source_path;
    std::optional<std::string> target_path;
    std::string status;  // "success", "failed" or "deleted"
    std::optional<std::string> error_message;
    std::string operation_type;  // "transfer", "rename" or "delete"
    bool is_directory = false;
};
SyncFileRecord build_file_record(const SyncRun& run, RecordFields fields);

}  // namespace vextral::baidu_sync::executor
