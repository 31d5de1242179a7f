#pragma once
// What runs leave behind: one execution-log row per run, one file record per
// file operation of a run, and the account row a run signs in with. Only the
// sync executor writes them (through BaiduSyncDb); the interface reads the
// first two as JSON with every key present, in field order, absent as null.
//
// How a run fills its execution-log row:
//   start: id (new UUID), task_id, sync_type, started_at, status "running",
//          counts 0, everything else absent;
//   end:   finished_at, the final status ("success", "partial", "failed",
//          "cancelled"), the counts, error_message (absent unless the run
//          failed or was cancelled while failing), duration_ms and the phase
//          times when the run's body completed. api_avg_response_ms,
//          peak_memory_mb and concurrent_dirs_avg stay absent.
// Times are Unix seconds; names ending in _ms are milliseconds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json_record.h"
#include "common/word_table.h"

namespace vextral::baidu_sync {

// How a sync run ended: every file done, some done and some failed or left
// unconfirmed, nothing done, or stopped.
enum class SyncRunStatus { Success, Partial, Failed, Cancelled };

// "success", "partial", "failed", "cancelled": the words its row, its task and
// the interface read.
inline constexpr auto kSyncStatusWords = common::word_table<SyncRunStatus>({{SyncRunStatus::Success, "success"},
                                                                            {SyncRunStatus::Partial, "partial"},
                                                                            {SyncRunStatus::Failed, "failed"},
                                                                            {SyncRunStatus::Cancelled, "cancelled"}});
constexpr std::string_view sync_status_word(SyncRunStatus status) { return kSyncStatusWords.word(status, "failed"); }

struct SyncExecutionLog {
    std::string id;
    std::string task_id;
    std::string sync_type;
    std::int64_t started_at = 0;
    std::optional<std::int64_t> finished_at;  // none while running
    std::string status;                       // "running", then the final status
    std::int32_t files_new = 0;
    std::int32_t files_skipped = 0;
    std::int32_t files_deleted = 0;
    std::int32_t files_failed = 0;
    std::int32_t files_renamed = 0;
    std::optional<std::string> error_message;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int32_t> api_calls_count;
    std::optional<std::int32_t> api_avg_response_ms;  // never written
    std::optional<std::int32_t> retry_count;
    std::optional<std::int32_t> rate_limit_waits_count;
    std::optional<std::int64_t> rate_limit_wait_ms;
    std::optional<std::int32_t> peak_memory_mb;     // never written
    std::optional<double> concurrent_dirs_avg;      // never written
    std::optional<std::int64_t> list_files_ms;
    std::optional<std::int64_t> md5_dedup_ms;
    std::optional<std::int64_t> transfer_ms;
    std::optional<std::int64_t> rename_ms;
    std::optional<std::int64_t> delete_ms;
    std::optional<std::int64_t> mirror_sync_ms;
    // Files written whose answer was lost and that no check settled; a later
    // run that settles them moves them to deleted or failed.
    std::int32_t files_unconfirmed = 0;
};

// One file operation of a run:
//   "transfer" success/failed: md5, file_size, source_path of the source file;
//   "rename" success/failed:   new_name; of a file already present: file_size 0, no source_path;
//   "delete" (delete rules):   status "deleted", is_directory 1 for a folder.
// target_path and netdisk_path hold the same drive path; synced_at and
// operation_time the time the record was made.
struct SyncFileRecord {
    std::optional<std::int64_t> id;  // assigned by the database; present in records read back
    std::string execution_id;
    std::string task_id;
    std::string sync_type;
    std::string filename;
    std::optional<std::string> new_name;
    std::optional<std::string> md5;
    std::int64_t file_size = 0;
    std::optional<std::string> source_path;
    std::optional<std::string> target_path;
    // "success", "failed", "deleted", or "unconfirmed" (a write whose answer
    // was lost: a later run may settle it)
    std::string status;
    std::optional<std::string> error_message;
    std::int64_t synced_at = 0;
    std::optional<bool> is_directory;
    std::optional<std::string> operation_type;  // "transfer", "rename" or "delete"
    std::optional<std::int64_t> operation_time;
    std::optional<std::string> netdisk_path;
};

// A drive account as a run needs it; never sent to the interface.
struct BaiduAccountRow {
    std::int64_t uk = 0;
    std::string username;
    std::optional<std::string> photo;
    std::string bduss;
    std::string stoken;
    std::int64_t last_login_at = 0;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

}  // namespace vextral::baidu_sync

namespace vextral::common {

template <>
struct RecordTraits<baidu_sync::SyncExecutionLog> {
    using R = baidu_sync::SyncExecutionLog;
    static constexpr std::string_view name = "SyncExecutionLog";
    static constexpr auto fields = std::make_tuple(
        field("id", &R::id), field("task_id", &R::task_id), field("sync_type", &R::sync_type),
        field("started_at", &R::started_at), field("finished_at", &R::finished_at), field("status", &R::status),
        field("files_new", &R::files_new), field("files_skipped", &R::files_skipped),
        field("files_deleted", &R::files_deleted), field("files_failed", &R::files_failed),
        field("files_renamed", &R::files_renamed), field("error_message", &R::error_message),
        field("duration_ms", &R::duration_ms), field("api_calls_count", &R::api_calls_count),
        field("api_avg_response_ms", &R::api_avg_response_ms), field("retry_count", &R::retry_count),
        field("rate_limit_waits_count", &R::rate_limit_waits_count), field("rate_limit_wait_ms", &R::rate_limit_wait_ms),
        field("peak_memory_mb", &R::peak_memory_mb), field("concurrent_dirs_avg", &R::concurrent_dirs_avg),
        field("list_files_ms", &R::list_files_ms), field("md5_dedup_ms", &R::md5_dedup_ms),
        field("transfer_ms", &R::transfer_ms), field("rename_ms", &R::rename_ms), field("delete_ms", &R::delete_ms),
        field("mirror_sync_ms", &R::mirror_sync_ms), field("files_unconfirmed", &R::files_unconfirmed));
};

template <>
struct RecordTraits<baidu_sync::SyncFileRecord> {
    using R = baidu_sync::SyncFileRecord;
    static constexpr std::string_view name = "SyncFileRecord";
    static constexpr auto fields = std::make_tuple(
        field("id", &R::id), field("execution_id", &R::execution_id), field("task_id", &R::task_id),
        field("sync_type", &R::sync_type), field("filename", &R::filename), field("new_name", &R::new_name),
        field("md5", &R::md5), field("file_size", &R::file_size), field("source_path", &R::source_path),
        field("target_path", &R::target_path), field("status", &R::status), field("error_message", &R::error_message),
        field("synced_at", &R::synced_at), field("is_directory", &R::is_directory),
        field("operation_type", &R::operation_type), field("operation_time", &R::operation_time),
        field("netdisk_path", &R::netdisk_path));
};

}  // namespace vextral::common
