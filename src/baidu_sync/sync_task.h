#pragma once
// A sync task as stored and as the interface sees it, and the fields the
// interface gives when it creates one. Both are plain values (a copy is an
// independent task) with one JSON form each:
//   - written: every key in declaration order, an absent value as null;
//   - read: a JSON object (unknown keys skipped, a required key missing or of
//     the wrong type refused) or an array holding every field in order.
// The three *_config / *_dirs / *_rules texts are JSON inside a string and are
// not parsed here (see sync_source.h and sync_rule.h).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_record.h"

namespace vextral::baidu_sync {

struct BaiduSyncTask {
    std::string id;         // random version-4 UUID, given by the store
    std::string name;       // may be empty, need not be unique
    std::string sync_type;  // "share", "friend" or "group"
    bool enabled = false;   // the scheduler may start it by itself
    std::string status;     // "idle", "running" or "stopped"
    std::string source_config;         // JSON text, see sync_source.h
    std::string source_selected_dirs;  // JSON text of an array of folder paths
    std::string target_path;
    std::int64_t account_uk = 0;
    std::string schedule_type;  // "interval" or "cron"
    std::optional<std::int64_t> interval_seconds;
    std::optional<std::string> cron_expression;
    std::optional<std::string> sync_rules;  // JSON text, see sync_rule.h
    bool full_sync = false;                 // mirror mode
    std::int32_t page_size = 1000;
    std::int32_t transfer_batch_size = 200;
    std::int32_t max_concurrent_dirs = 5;
    std::optional<std::int32_t> created_after_days;
    std::optional<std::int64_t> last_run_at;
    std::optional<std::int64_t> next_run_at;  // none: not scheduled
    std::int64_t total_runs = 0;
    std::int64_t total_files_synced = 0;
    std::optional<std::string> last_execution_status;  // "success", "partial", "failed", "cancelled"
    std::optional<std::string> last_error_message;
    std::int32_t sort_order = 0;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

struct CreateBaiduSyncTaskInput {
    std::string name;
    std::string sync_type;
    std::string source_config;
    std::vector<std::string> source_selected_dirs;  // a real array; the store keeps its JSON text
    std::string target_path;
    std::int64_t account_uk = 0;
    std::string schedule_type;
    std::optional<std::int64_t> interval_seconds;
    std::optional<std::string> cron_expression;
    std::optional<std::string> sync_rules;
    std::optional<bool> full_sync;  // none is stored as false
    std::optional<std::int32_t> created_after_days;
};

// Readers of a command argument's parsed value. The error is the refusal text
// alone, such as "missing field `page_size`" or "invalid type: integer `1`,
// expected a boolean": the first faulty value in key order, else the first
// missing required field in declaration order.
[[nodiscard]] std::expected<BaiduSyncTask, std::string> read_sync_task(const nlohmann::json& value);
[[nodiscard]] std::expected<CreateBaiduSyncTaskInput, std::string> read_create_input(const nlohmann::json& value);

nlohmann::ordered_json sync_task_json(const BaiduSyncTask& task);

// The JSON text of a folder list: a compact array of strings.
std::string selected_dirs_text(const std::vector<std::string>& dirs);

}  // namespace vextral::baidu_sync

namespace vextral::common {

template <>
struct RecordTraits<baidu_sync::BaiduSyncTask> {
    using R = baidu_sync::BaiduSyncTask;
    static constexpr std::string_view name = "BaiduSyncTask";
    static constexpr auto Req = Presence::Required;
    static constexpr auto Opt = Presence::Optional;
    static constexpr auto fields = std::make_tuple(
        field("id", &R::id, Req), field("name", &R::name, Req), field("sync_type", &R::sync_type, Req),
        field("enabled", &R::enabled, Req), field("status", &R::status, Req),
        field("source_config", &R::source_config, Req), field("source_selected_dirs", &R::source_selected_dirs, Req),
        field("target_path", &R::target_path, Req), field("account_uk", &R::account_uk, Req),
        field("schedule_type", &R::schedule_type, Req), field("interval_seconds", &R::interval_seconds, Opt),
        field("cron_expression", &R::cron_expression, Opt), field("sync_rules", &R::sync_rules, Opt),
        field("full_sync", &R::full_sync, Req), field("page_size", &R::page_size, Req),
        field("transfer_batch_size", &R::transfer_batch_size, Req),
        field("max_concurrent_dirs", &R::max_concurrent_dirs, Req),
        field("created_after_days", &R::created_after_days, Opt), field("last_run_at", &R::last_run_at, Opt),
        field("next_run_at", &R::next_run_at, Opt), field("total_runs", &R::total_runs, Req),
        field("total_files_synced", &R::total_files_synced, Req),
        field("last_execution_status", &R::last_execution_status, Opt),
        field("last_error_message", &R::last_error_message, Opt), field("sort_order", &R::sort_order, Req),
        field("created_at", &R::created_at, Req), field("updated_at", &R::updated_at, Req));
};

template <>
struct RecordTraits<baidu_sync::CreateBaiduSyncTaskInput> {
    using R = baidu_sync::CreateBaiduSyncTaskInput;
    static constexpr std::string_view name = "CreateBaiduSyncTaskInput";
    static constexpr auto Req = Presence::Required;
    static constexpr auto Opt = Presence::Optional;
    static constexpr auto fields = std::make_tuple(
        field("name", &R::name, Req), field("sync_type", &R::sync_type, Req),
        field("source_config", &R::source_config, Req), field("source_selected_dirs", &R::source_selected_dirs, Req),
        field("target_path", &R::target_path, Req), field("account_uk", &R::account_uk, Req),
        field("schedule_type", &R::schedule_type, Req), field("interval_seconds", &R::interval_seconds, Opt),
        field("cron_expression", &R::cron_expression, Opt), field("sync_rules", &R::sync_rules, Opt),
        field("full_sync", &R::full_sync, Opt), field("created_after_days", &R::created_after_days, Opt));
};

}  // namespace vextral::common
