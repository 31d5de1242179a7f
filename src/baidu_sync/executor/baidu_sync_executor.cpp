/*
 * Carries one sync task from its execution row to its answer. execute_sync_task inserts the row as
 * "running"; run_body then prepares the account, token, share key and rules, settles writes left
 * by earlier runs, walks the sources and hands the jobs on. The steps share one SyncRun, which
 * holds the stop state, counts, phase times and file records. Whether the body returns, fails or
 * throws a standard exception, the frame turns that shared state into a status, closes the row and
 * stores the records. Preparation has to come first, because the later steps use the account,
 * token and rules it puts into the run.
 */
#include "baidu_sync/executor/baidu_sync_executor.h"

#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "baidu_sync/executor/job_processing.h"
#include "baidu_sync/executor/mirror_deletion.h"
#include "baidu_sync/executor/source_walk.h"
#include "baidu_sync/executor/sync_run.h"
#include "baidu_sync/share_key_cache.h"
#include "baidu_sync/sync_db.h"
#include "baidu_sync/sync_rule.h"
#include "baidu_sync/sync_source.h"
#include "drive_run/drive_path.h"
#include "drive_run/listing.h"
#include "pacing/pacing_key.h"
#include "platform/logging.h"
#include "platform/secure_random.h"
#include "run_frame/task_events.h"
#include "run_frame/task_history.h"

namespace vextral::baidu_sync::executor {

namespace {

constexpr std::int32_t kPageSize = 1000;

// The names `dir` holds; empty for a folder that is not there, none when it cannot be read.
std::optional<drive_run::FolderNames> names_in(SyncRun& run, const std::string& dir) {
    // Whole: a name missed beyond a short page would book a write the drive did as not done.
    auto listed = drive_run::list_folder(run.drive, sites::kWriteCheck, dir, kPageSize, drive_run::PageEnd::EmptyPage);
    // A missing folder is a full answer: no name is there, so a deletion in it counts as done and
    // a transfer as failed. Any other error must stay distinct from an empty folder, or records
    // would be settled by a listing nobody could read.
    if (!listed) {
        if (drive_run::is_missing_folder(listed.error())) return drive_run::FolderNames{};
        return std::nullopt;
    }
    return drive_run::names_of(*listed);
}

// What the names of a record's folder say of it, none when it does not speak of its kind.
std::optional<RecordSettlement> settled_by(const SyncFileRecord& record, const drive_run::FolderNames& names) {
    // Precondition: the caller has checked that operation_type and target_path are set, as both
    // are dereferenced here.
    const auto& operation = *record.operation_type;
    const auto present = names.contains(std::string(drive_run::last_name(*record.target_path)));
    auto settled = [&](std::string status, std::optional<std::string> why = std::nullopt) {
        return RecordSettlement{record.execution_id, *record.target_path, operation, std::move(status), std::move(why)};
    };
    // The same finding means opposite things by operation. If the folder still holds the record's
    // name, a delete is failed and a transfer is success; if it does not, the delete is deleted
    // and the transfer failed.
    if (operation == "delete") return present ? settled("failed", "未能删除：下次运行时目标中仍存在") : settled("deleted");
    if (operation == "transfer") return present ? settled("success") : settled("failed", "未能转存：下次运行时目标中不存在");
    if (operation == "rename" && record.new_name) {
        // Both halves are needed. While the old name is still there, a file with the new name may
        // be a different one, so finding it proves nothing.
        if (!present && names.contains(*record.new_name)) return settled("success");
        return settled("failed", "未能重命名：下次运行时目标中没有新名称的文件");
    }
    // An operation of another kind, or a rename recorded without its new name, cannot be judged by
    // names and stays unconfirmed.
    return std::nullopt;
}

// Writes an earlier run of the task could not see to their end, settled by
// what the target holds now. A folder that cannot be read leaves its records
// unconfirmed for a later run.
void settle_earlier_writes(SyncRun& run, BaiduSyncDb& db) {
    auto records = db.list_unconfirmed_records(run.task.id);
    if (!records) {
        logging::warn(kLogTarget, "读取未确认的文件记录失败: {}", records.error());
        return;
    }
    if (records->empty()) return;
    // Each parent folder is listed once and the outcome kept, a failed listing included: ten
    // records in one folder share one listing, and an unreadable folder is not asked again during
    // this pass.
    std::map<std::string, std::optional<drive_run::FolderNames>> folders;
    std::vector<RecordSettlement> settled;
    std::size_t done = 0;
    for (const auto& record : *records) {
        // Leaves before settle_records, so verdicts reached so far are dropped and their records
        // stay unconfirmed for a later run.
        if (run.stopped()) return;
        if (!record.target_path || !record.operation_type) continue;
        auto parent = drive_run::folder_of(*record.target_path);
        auto at = folders.find(parent);
        if (at == folders.end()) at = folders.emplace(parent, names_in(run, parent)).first;
        if (!at->second) continue;
        auto settlement = settled_by(record, *at->second);
        if (!settlement) continue;
        // Counts "success" and "deleted" alike. With 5 records settled and 2 of them failed, the
        // line below reports 3 done and 2 not done.
        if (settlement->status != "failed") ++done;
        settled.push_back(std::move(*settlement));
    }
    if (settled.empty()) return;
    if (auto stored = db.settle_records(settled, true); !stored) {
        logging::warn(kLogTarget, "更新未确认的文件记录失败: {}", stored.error());
        return;
    }
    run.reporter.info(fmt::format("已核对上次未确认的 {} 项：已完成 {}，未完成 {}", settled.size(), done,
                                  settled.size() - done));
}

// Everything but share and friend gets the group label, so this relies on prepare having refused
// unknown types before it asks for one.
std::string_view type_label(std::string_view type) {
    if (type == "share") return "分享链接";
    if (type == "friend") return "好友文件";
    return "群组文件";
}

// The share's key (cached by its rule) and identity.
[[nodiscard]] RunResult<void> prepare_share(SyncRun& run, BaiduSyncDb& db) {
    auto config = read_source_config<BaiduShareSourceConfig>(run.task.source_config);
    if (!config) return run_failed(config.error());
    run.share.surl = config->share_surl;
    // Set as soon as this run verifies the share itself. It tells a fresh key from a cached one,
    // which decides whether a failed identity read is worth a second try.
    bool fetched = false;
    auto fetch = [&]() -> std::expected<std::string, std::string> {
        fetched = true;
        auto key = run.drive.call(sites::kShareKey, [&](const file_api::FileApiClient& client, const file_api::Account& a) {
            return client.verify_share(a, config->share_surl, config->share_pwd);
        });
        // A stop keeps its own words; the run sees its token either way.
        if (!key) return std::unexpected(std::move(key.error().message));
        return std::move(*key);
    };
    // Reads run.share.sekey when called, not when defined, so the second call below goes out with
    // the renewed key.
    auto identify = [&]() -> std::expected<file_api::BaiduShareListResponse, CallFailure> {
        return drive_run::call_share_page(run.drive, sites::kShareIdentity, run.share.sekey, run.share.surl, std::nullopt, 1);
    };
    auto key = obtain_share_key(db, run.account_uk, config->share_surl, config->share_pwd, fetch, kRunCaller);
    if (!key) return run_failed(key.error());
    run.share.sekey = std::move(*key);
    auto identity = identify();
    // The retry is for a stale cached key only. A key verified moments ago would gain nothing from
    // another verification, and a stop or an expired session is not cured by a new key.
    if (!identity && !fetched && !identity.error().cancelled() && !identity.error().session_expired()) {
        // A cached key the sharer rotated: verify once more, save, retry once.
        auto fresh = fetch();
        if (!fresh) return run_failed(fresh.error());
        run.share.sekey = std::move(*fresh);
        // A failed save is only logged: the run already holds the key and can go on without the
        // cache.
        if (auto saved = db.save_share_sekey(run.account_uk, config->share_surl, config->share_pwd, run.share.sekey,
                                             run.clock().unix_seconds() + kShareKeyLifetimeSeconds);
            !saved) {
            logging::warn(kLogTarget, "保存 sekey 缓存失败: {}", saved.error());
        }
        identity = identify();
    }
    if (!identity) return run_failure(identity.error());
    run.share.share_id = identity->share_id;
    run.share.sharer_uk = identity->uk;
    run.reporter.info(fmt::format("获取分享元信息成功: share_id={}, uk={}", run.share.share_id, run.share.sharer_uk));
    return {};
}

RunResult<void> prepare(SyncRun& run, BaiduSyncDb& db, std::vector<std::string>& source_dirs) {
    const auto& task = run.task;
    // These two numbers are checked before the first drive request, so a task with a zero or
    // negative size ends without touching the drive.
    if (task.page_size < 1) return run_failed(fmt::format("无效的分页大小: {}", task.page_size));
    if (task.transfer_batch_size < 1) return run_failed(fmt::format("无效的转存批次大小: {}", task.transfer_batch_size));
    auto account = db.get_account(task.account_uk);
    if (!account) return run_failed(account.error());
    run.account_uk = account->uk;
    run.username = account->username;
    // The account goes in before read_bdstoken, which already calls the drive with it; the token
    // follows once the answer has brought it.
    run.drive.set_account(pacing::pacing_account_id(static_cast<std::uint64_t>(account->uk)),
                          {account->bduss, account->stoken, {}});
    auto token = read_bdstoken(run.drive);
    if (!token) return run_failure(token.error());
    run.drive.set_bdstoken(token->result->bdstoken);
    if (task.sync_type != "share" && task.sync_type != "friend" && task.sync_type != "group") {
        return run_failed(fmt::format("不支持的同步类型: {}", task.sync_type));
    }
    // A folder list or rule list that does not read fails the run: reading
    // either as empty would let a run copy nothing, or copy what it must not.
    auto dirs = read_selected_dirs(task.source_selected_dirs);
    if (!dirs) return run_failed(dirs.error());
    source_dirs = std::move(*dirs);
    run.reporter.info(fmt::format("开始同步任务「{}」，类型：{}，源目录：{} 个，账户：{}", task.name, type_label(task.sync_type),
                             source_dirs.size(), run.username));
    // Only a share has a key and identity to obtain; friend and group tasks go straight on to
    // their rules.
    if (task.sync_type == "share") {
        if (auto shared = prepare_share(run, db); !shared) return shared;
    }
    auto rules = read_task_rules(task.sync_rules);
    if (!rules) return run_failed(rules.error());
    auto engine = RuleEngine::create(std::move(*rules));
    if (!engine) return run_failed(engine.error());
    // Filled as the last step, so a run that gets past prepare has its rule engine, and one that
    // fails earlier never reaches the code that needs it.
    run.rules.emplace(std::move(*engine));
    return {};
}

[[nodiscard]] RunResult<void> run_body(SyncRun& run, BaiduSyncDb& db) {
    std::vector<std::string> source_dirs;
    if (auto prepared = prepare(run, db, source_dirs); !prepared) return prepared;
    // Has to run before this run writes anything: once new transfers or deletions reach the
    // target, its names no longer tell what the earlier run achieved.
    settle_earlier_writes(run, db);
    guard_mirror(run, db);
    std::vector<SyncDirJob> jobs;
    {
        // The block bounds the timer's life, so list_files_ms covers the walk and not the
        // remembering or processing after it.
        PhaseTimer timer(run.clock(), run.phases.list_files_ms);
        auto walked = walk_sources(run, source_dirs);
        if (!walked) return std::unexpected(walked.error());
        jobs = std::move(*walked);
    }
    // Called before the empty check, so it also runs when the walk found nothing to do. An empty
    // job list then ends the body as a success.
    remember_source(run, db, jobs);
    if (jobs.empty()) {
        run.reporter.info("没有需要处理的文件");
        return {};
    }
    sort_jobs_deepest_first(jobs);
    return process_directories(run, jobs);
}

// The order of the tests is the rule: a stop outranks everything, then a failed body, then the
// counts. With 3 files failed and 5 new the run is Partial; with 3 failed and none new it is
// Failed, even though its body finished. With none failed and 2 unconfirmed it is Partial again.
SyncRunStatus decide_status(const SyncRun& run, bool body_ok) {
    using enum SyncRunStatus;
    if (run.stopped()) return Cancelled;
    if (!body_ok) return Failed;
    if (run.counts.files_failed > 0) return run.counts.files_new > 0 ? Partial : Failed;
    // Nothing failed, yet the drive may not have done all it was asked.
    if (run.counts.files_unconfirmed > 0) return Partial;
    return Success;
}

common::LogLevel summary_level(SyncRunStatus status) {
    switch (status) {
        case SyncRunStatus::Success: return common::LogLevel::Success;
        case SyncRunStatus::Partial: return common::LogLevel::Warning;
        case SyncRunStatus::Cancelled: return common::LogLevel::Info;
        // Failed leaves the switch for the Error level below. The summary does meet it: a body can
        // finish while files failed and none were new.
        case SyncRunStatus::Failed: break;
    }
    return common::LogLevel::Error;
}

// One decimal: 1500 ms reads "1.5", and 40 ms reads "0.0".
std::string seconds_text(std::uint64_t ms) { return fmt::format("{:.1f}", static_cast<double>(ms) / 1000.0); }

void write_perf_lines(const SyncRun& run) {
    const auto& p = run.phases;
    run.reporter.info(fmt::format("[PERF] 获取分享文件: {}s", seconds_text(p.list_files_ms)));
    run.reporter.info(fmt::format("[PERF] MD5去重: {}s", seconds_text(p.md5_dedup_ms)));
    // A phase that took no measurable time gets no line, and here the test also keeps the rate
    // from dividing by zero. 30 files in 12000 ms give 30 / 12.0 = 2.50 files/sec.
    if (p.transfer_ms != 0) {
        run.reporter.info(fmt::format("[PERF] 文件转存: {}s ({} 个文件, {:.2f} files/sec)", seconds_text(p.transfer_ms),
                                 run.counts.files_new, run.counts.files_new / (static_cast<double>(p.transfer_ms) / 1000.0)));
    }
    if (p.rename_ms != 0) run.reporter.info(fmt::format("[PERF] 文件重命名: {}s ({} 个文件)", seconds_text(p.rename_ms), run.counts.files_renamed));
    if (p.delete_ms != 0) run.reporter.info(fmt::format("[PERF] 文件删除: {}s ({} 个文件)", seconds_text(p.delete_ms), run.counts.files_deleted));
    if (p.mirror_sync_ms != 0) run.reporter.info(fmt::format("[PERF] 镜像同步: {}s", seconds_text(p.mirror_sync_ms)));
}

}  // namespace

SyncRunAnswer BaiduSyncExecutor::execute_sync_task(const BaiduSyncTask& task, const platform::Window& window,
                                                  const runtime::CancellationToken& token) {
    auto& db = *parts_.db;
    auto& clock = *drive_.clock;
    SyncExecutionLog row;
    row.id = platform::random_uuid_v4();
    row.task_id = task.id;
    row.sync_type = task.sync_type;
    row.started_at = clock.unix_seconds();
    row.status = "running";
    // The row comes first, because the closing update needs one to write to; if it cannot be
    // inserted, the run ends before any drive request.
    if (auto inserted = db.insert_execution_log(row); !inserted) return std::unexpected(RunFailure::because(inserted.error()));
    // The history store is optional, and old lines that cannot be cleared do not hold up the run.
    // Clearing precedes the run's log, which writes to the same store; later it would wipe the new
    // lines too.
    if (parts_.history_db) {
        if (auto cleared = parts_.history_db->clear_logs("sync", task.id); !cleared) {
            logging::warn(kLogTarget, "清空旧日志失败: {}", cleared.error());
        }
    }
    // A separate reading from started_at: duration_ms is measured from this one in milliseconds,
    // while the summary line subtracts the row's two times in whole seconds.
    const auto started = clock.now();
    SyncRun run(task, row.id, sync_run_log(window, parts_.history_db, drive_.clock, task.id), token,
                {*parts_.rate_limiter, *drive_.client, drive_.polling_interval, &db});
    RunResult<void> body;
    // A standard exception becomes an ordinary failed body, so the row, counts and records below
    // are still written.
    try {
        body = run_body(run, db);
    } catch (const std::exception& e) {
        body = run_failed(e.what());
    }
    const bool cancelled = run.stopped();
    // What a run did before it failed is still reported: counts and records.
    const bool did_work = body.has_value() || run.processing_started;
    const auto status = decide_status(run, body.has_value());
    row.status = std::string(sync_status_word(status));
    row.finished_at = clock.unix_seconds();
    const auto stop = run.stop();
    // Tested before the body's failure, since a stop often surfaces as a failed call; such a run
    // is recorded with the stop's text, not as an error.
    if (cancelled) {
        row.error_message = stop.text();
        (void)run.end(stop);  // the warning line; the run answers below
    } else if (!body) {
        row.error_message = body.error().sync_record_text();
        // Whichever request found the session over, the interface hears it once.
        (void)run.end(body.error(), {.expiry_met = run.drive.met_session_expiry()});
        logging::error(kLogTarget, "同步任务执行失败: task_id={}, error={}", task.id, *row.error_message);
    }
    // A run that failed before processing started skips this block: its row keeps the initial
    // counts, and no summary or task total is written.
    if (did_work) {
        const auto& c = run.counts;
        row.files_new = static_cast<std::int32_t>(c.files_new);
        row.files_skipped = static_cast<std::int32_t>(c.files_skipped);
        row.files_deleted = static_cast<std::int32_t>(c.files_deleted);
        row.files_failed = static_cast<std::int32_t>(c.files_failed);
        row.files_renamed = static_cast<std::int32_t>(c.files_renamed);
        row.files_unconfirmed = static_cast<std::int32_t>(c.files_unconfirmed);
        row.duration_ms = static_cast<std::int64_t>(elapsed_ms(clock, started));
        row.list_files_ms = run.phases.list_files_ms;
        row.md5_dedup_ms = run.phases.md5_dedup_ms;
        row.transfer_ms = run.phases.transfer_ms;
        row.rename_ms = run.phases.rename_ms;
        row.delete_ms = run.phases.delete_ms;
        row.mirror_sync_ms = run.phases.mirror_sync_ms;
        // A failed run ends with its failure line; the row still holds what it did.
        if (body || cancelled) {
            auto unconfirmed = c.files_unconfirmed > 0 ? fmt::format("，未确认 {} 个", c.files_unconfirmed) : std::string();
            auto summary = fmt::format("任务完成：新增 {} 个，跳过 {} 个，失败 {} 个，删除 {} 个{}，耗时 {} 秒", c.files_new,
                                       c.files_skipped, c.files_failed, c.files_deleted, unconfirmed,
                                       *row.finished_at - row.started_at);
            run.reporter.log(summary_level(status), summary);
            write_perf_lines(run);
        }
        // Only new files add to the task's total; skipped, renamed and deleted ones do not.
        if (auto counted = db.increment_task_stats(task.id, c.files_new); !counted) {
            logging::error(kLogTarget, "更新任务统计失败: task_id={}, error={}", task.id, counted.error());
        }
    }
    // Kept outside the block above, because a run that fails while preparing may already have made
    // calls, retried or waited for the limiter.
    row.api_calls_count = run.api.calls.load();
    row.retry_count = run.api.retries.load();
    row.rate_limit_waits_count = run.api.limiter_waits.load();
    // Nanoseconds to whole milliseconds, the rest dropped: 2,500,000 ns are stored as 2.
    row.rate_limit_wait_ms = run.api.limiter_wait_ns.load() / 1'000'000;
    // The run's own row: a write that fails leaves it "running" until the next
    // start closes it, so the failure is said where it happened.
    if (auto updated = db.update_execution_log(row); !updated) {
        logging::error(kLogTarget, "保存执行记录失败: execution_id={}, error={}", row.id, updated.error());
    }
    // Tried even if the row could not be saved. A failure of these closing writes is logged and
    // leaves the run's answer as it is.
    if (auto updated = db.update_last_execution(task.id, row.status, row.error_message); !updated) {
        logging::error(kLogTarget, "更新任务最近执行状态失败: task_id={}, error={}", task.id, updated.error());
    }
    // Stopped and failed runs store their records as well, so a later run has the unconfirmed ones
    // to settle.
    if (did_work && run.records.count() > 0) {
        if (auto stored = run.records.store(db); !stored) logging::error(kLogTarget, "写入文件记录失败: {}", stored.error());
    }
    // A stopped run never answers as completed, whatever its body returned.
    if (cancelled) return std::unexpected(stop);
    if (!body) return std::unexpected(std::move(body.error()));
    // A body that finished answers with an outcome even when its status is Partial or Failed, so
    // callers must read the status and not take a value for success.
    SyncRunOutcome outcome;
    outcome.execution_id = row.id;
    outcome.status = status;
    outcome.files_new = row.files_new;
    outcome.files_skipped = row.files_skipped;
    outcome.files_deleted = row.files_deleted;
    outcome.files_failed = row.files_failed;
    outcome.files_renamed = row.files_renamed;
    return outcome;
}

SyncExecutorFactory make_executor_factory(ExecutorDrive drive) {
    return [drive = std::move(drive)](const SyncExecutorParts& parts)
               -> std::expected<std::unique_ptr<SyncExecutor>, std::string> {
        // Checked here because execute_sync_task dereferences all four without looking. The
        // history store is not among them, as a run can do without it.
        if (!parts.db || !parts.rate_limiter || !drive.client || !drive.clock) {
            return std::unexpected(std::string("同步执行器缺少必要组件"));
        }
        // Each executor gets its own copy of the drive, whose shared pointers keep one client and
        // one clock common to all runs.
        return std::make_unique<BaiduSyncExecutor>(parts, drive);
    };
}

}  // namespace vextral::baidu_sync::executor
