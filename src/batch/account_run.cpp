/*
 * Sets up a batch run on one account and decides how its chunks and the run itself end. Starting
 * gathers the reporter, the settings and the drive conversation into one AccountRun; each failed
 * chunk is then booked in its counters, and closing draws the verdict from them. Closing therefore
 * belongs after the last chunk.
 */
#include "batch/account_run.h"

#include <algorithm>

#include <fmt/format.h>

#include "batch/run_outcome.h"
#include "drive_run/task_wait.h"
#include "common/json_record_writer.h"
#include "pacing/pacing_key.h"
#include "platform/logging.h"

namespace vextral::batch {

drive_run::DriveConversation open_task_conversation(pacing::ApiRateLimiter& limiter, const file_api::FileApiClient& client,
                                                    runtime::Clock& clock, const run_frame::TaskReporter& reporter,
                                                    const runtime::CancellationToken& token, std::string account_id,
                                                    file_api::Account account, std::chrono::milliseconds polling_interval) {
    return drive_run::DriveConversation({
        .limiter = limiter,
        .client = client,
        .clock = clock,
        .token = token,
        .account_id = std::move(account_id),
        .account = std::move(account),
        .log = reporter.drive_log(),
        .polling_interval = polling_interval,
    });
}

AccountRun start_account_run(const ExecutorParts& parts, const platform::Window& window, const std::string& task_id,
                             const file_api::Account& account, const runtime::CancellationToken& token,
                             std::string program_log_name, std::string_view log_target) {
    // Taken once as a copy: the raised batch size below stays within this run.
    auto config = parts.config->current().batch_operations;
    // A chunk of nothing would never end the run.
    config.batch_size = std::max<std::uint64_t>(config.batch_size, 1);
    run_frame::TaskReporter reporter{window, task_id, parts.history_db, parts.clock, log_target, std::move(program_log_name)};
    // The values follow the base and then the members in the order AccountRun declares them, so a
    // new member needs its place here too.
    AccountRun run{
        run_frame::Run{reporter, token},
        account,
        config,
        open_task_conversation(*parts.rate_limiter, *parts.client, *parts.clock, reporter, token,
                               pacing::pacing_account_id_from_cookie(account.bduss, parts.find_uk), account,
                               std::chrono::milliseconds(config.polling_interval)),
        parts.clock->unix_seconds(),
        {},
    };
    // The stored log of a task holds the lines of its own run only.
    if (parts.history_db && !task_id.empty()) {
        // Done before the run is handed back, so that the caller's first lines are not cleared
        // with the old ones. A failure is only logged and the run goes on.
        if (auto cleared = parts.history_db->clear_logs("batch", task_id); !cleared) {
            logging::error(log_target, "清除任务 {} 的旧日志失败: {}", task_id, cleared.error());
        }
    }
    return run;
}

RunResult<void> close_account_run(const AccountRun& run, std::string_view run_name, const std::string& done_line,
                                  const std::string& more) {
    return close_counted_run(run, run.counters, run_name, done_line, more);
}

StepResult<bool> finish_accepted_chunk(AccountRun& run, std::int64_t taskid, std::uint32_t items,
                                       const std::function<std::string(const std::string& why)>& failure_line) {
    if (taskid == 0) return true;  // the drive did the work at once
    auto status = drive_run::wait_for_drive_task(run.drive, taskid);
    if (status && status->status == "success") return true;
    // A stop leaves before the booking below, so the chunk's items do not count as errors.
    if (!status && status.error().cancelled()) return std::unexpected(std::move(status.error()));
    auto why = status ? fmt::format("任务执行失败: {}", common::debug_text(*status)) : status.error().message;
    // The whole chunk counts as failed: a task over 50 items adds 50.
    run.counters.errors += items;
    run.reporter.error(failure_line(why));
    // Comes after the booking, so the counters hold this chunk although the run ends. Other
    // failures answer false, and the caller may go on.
    if (!status && status.error().session_expired()) return std::unexpected(std::move(status.error()));
    return false;
}

}  // namespace vextral::batch
