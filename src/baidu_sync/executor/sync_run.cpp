#include "baidu_sync/executor/sync_run.h"

namespace vextral::baidu_sync::executor {

SyncRun::SyncRun(const BaiduSyncTask& task, std::string execution_id, run_frame::TaskReporter log,
                 runtime::CancellationToken token, const SyncRunParts& parts)
    : run_frame::Run{std::move(log), std::move(token)},
      task(task),
      execution_id(std::move(execution_id)),
      polling_interval(parts.polling_interval),
      db(parts.db),
      drive({
          .limiter = parts.limiter,
          .client = parts.client,
          .clock = clock(),
          .token = this->token,
          .account_id = {},
          .account = {},
          .log = reporter.drive_log(),
          .polling_interval = parts.polling_interval,
          .counters = &api,
      }) {}

std::uint64_t elapsed_ms(const runtime::Clock& clock, runtime::Clock::TimePoint since) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - since).count();
    return elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0;
}

std::unexpected<RunFailure> run_failure(const CallFailure& failure) {
    if (failure.cancelled()) return std::unexpected(RunFailure::stop(failure.drive_task_running));
    return run_failed(failure.message);
}

void note_stopped_waiting(SyncRun& run, const CallFailure& failure) {
    if (failure.drive_task_running) run.stopped_waiting = true;
}

SyncFileRecord build_file_record(const SyncRun& run, RecordFields fields) {
    SyncFileRecord record;
    record.execution_id = run.execution_id;
    record.task_id = run.task.id;
    record.sync_type = run.task.sync_type;
    record.filename = std::move(fields.filename);
    record.new_name = std::move(fields.new_name);
    record.md5 = std::move(fields.md5);
    record.file_size = fields.file_size;
    record.source_path = std::move(fields.source_path);
    record.netdisk_path = fields.target_path;
    record.target_path = std::move(fields.target_path);
    record.status = std::move(fields.status);
    record.error_message = std::move(fields.error_message);
    record.synced_at = run.clock().unix_seconds();
    record.is_directory = fields.is_directory;
    record.operation_type = std::move(fields.operation_type);
    record.operation_time = run.clock().unix_seconds();
    return record;
}

}  // namespace vextral::baidu_sync::executor
