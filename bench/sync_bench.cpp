// Sync store and scheduler figures, each set against a bare baseline of the
// same work in the same run:
//  1. insert_file_records of 10,000 records against a bare insert loop of the
//     same rows in one transaction (target at most 1.5x);
//  2. one scheduler tick over 1,000 tasks of which 100 are due, with an
//     executor that returns at once, against the bare due query plus 100
//     single-row updates (target at most 2x);
//  3. get_baidu_sync_dashboard_stats over 100,000 runs spread over three
//     months, hourly and daily, through the command table, against its seven
//     statements run bare (target at most 1.3x).
// "--short" (the test suite's mode) uses fewer rows and repetitions. Each side
// of a ratio is the fastest of its repetitions, which run interleaved, so that
// other load on the machine weighs on neither. Exits 1 when an operation
// fails; times are reported, never asserted.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/registry.h"
#include "baidu_sync/scheduler.h"
#include "baidu_sync/sync_db.h"
#include "db/connection.h"
#include "db/init_db.h"
#include "platform/log_setup.h"
#include "runtime/background_task.h"
#include "support/command_caller.h"
#include "support/temp_dir.h"
#include "figure.h"

using namespace vextral;
using namespace vextral::baidu_sync;
using Steady = std::chrono::steady_clock;

namespace {

// Thrown by the ok helpers and by the checks in the reports; main catches it, prints the text and
// exits with 1.
struct Failed {
    std::string what;
};

// Unwraps a result or throws Failed with the step's name before the error. The compile-time branch
// is needed because a void result has no value to move out.
template <typename T>
T ok(std::expected<T, std::string> result, std::string_view what) {
    if (!result) throw Failed{fmt::format("{}: {}", what, result.error())};
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// The database layer's error is not a plain string, so this overload takes its message from
// text().
void ok(db::Result<void> result, std::string_view what) {
    if (!result) throw Failed{fmt::format("{}: {}", what, result.error().text())};
}

// Needs at least one sample, since an empty range has no minimum to read. The reports run five
// rounds or more.
double fastest(const std::vector<double>& samples) { return *std::min_element(samples.begin(), samples.end()); }

// Uses the steady clock, so a change of the system time cannot distort a sample. Callers build
// their input before the call, because everything inside work is timed.
double seconds_of(const std::function<void()>& work) {
    auto start = Steady::now();
    work();
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// A fresh migrated database with the store on the real clock.
struct Database {
    // init_db comes first, as the other two need the tables. The store and raw are then separate
    // connections to the same file, so the bare statements work on the very data the store sees.
    // The directory is declared first and therefore goes last, after both connections.
    Database() {
        ok(db::init_db(dir.path()), "init_db");
        store = ok(BaiduSyncDb::open(dir.path()), "open store");
        raw = db::connection::open_db(dir / db::kDatabaseFileName).value();
    }
    vextral::testing::TempDir dir;
    std::shared_ptr<BaiduSyncDb> store;
    db::Connection raw;
};

// -- 1. file records --

std::vector<SyncFileRecord> file_records(int count, const std::string& execution_id) {
    std::vector<SyncFileRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto path = fmt::format("/我的资源/剧集/第{:05}集.mp4", i);
        // Record 7 is named 第00007集.mp4 and has a size of 1,000,007. The MD5 is the same in every
        // record; new_name and error_message keep their defaults.
        records.push_back({.execution_id = execution_id, .task_id = "task", .sync_type = "share",
                           .filename = fmt::format("第{:05}集.mp4", i), .md5 = "0123456789abcdef0123456789abcdef",
                           .file_size = 1'000'000 + i, .source_path = path, .target_path = path, .status = "success",
                           .synced_at = 1'700'000'000, .is_directory = false, .operation_type = "transfer",
                           .operation_time = 1'700'000'000, .netdisk_path = path});
    }
    return records;
}

void bare_insert(db::Connection& connection, const std::vector<SyncFileRecord>& records) {
    // Takes SQLite's write lock at once instead of at the first insert. A single transaction means
    // one commit for all rows; committing row by row would make the baseline far slower and the
    // ratio meaningless.
    ok(connection.exec("BEGIN IMMEDIATE"), "begin");
    auto s = connection.prepare(
                 "INSERT INTO baidu_sync_file_records (execution_id, task_id, sync_type, filename, new_name, md5, "
                 "file_size, source_path, target_path, status, error_message, synced_at, is_directory, "
                 "operation_type, operation_time, netdisk_path) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                 "?11, ?12, ?13, ?14, ?15, ?16)")
                 .value();
    for (const auto& r : records) {
        // SQLite refuses new bindings on a statement that has been stepped until it is reset. The
        // first pass has nothing to reset, which does no harm.
        s.reset();
        s.bind(1, r.execution_id).bind(2, r.task_id).bind(3, r.sync_type).bind(4, r.filename).bind(5, r.new_name);
        s.bind(6, r.md5).bind(7, r.file_size).bind(8, r.source_path).bind(9, r.target_path).bind(10, r.status);
        s.bind(11, r.error_message).bind(12, r.synced_at).bind(13, r.is_directory).bind(14, r.operation_type);
        s.bind(15, r.operation_time).bind(16, r.netdisk_path);
        if (!s.run()) throw Failed{"bare insert"};
    }
    ok(connection.exec("COMMIT"), "commit");
}

void report_file_records(bool short_mode) {
    Database database;
    const int count = 10'000;
    const int rounds = short_mode ? 5 : 9;
    std::vector<double> store_times, bare_times;
    for (int round = 0; round < rounds; ++round) {
        // The execution id differs by round and side, and the records are built outside the timed
        // call. The table grows by 20,000 rows a round, so both sides meet a similar size.
        auto records = file_records(count, fmt::format("store-{}", round));
        store_times.push_back(seconds_of([&] { ok(database.store->insert_file_records(records), "insert_file_records"); }));
        auto bare = file_records(count, fmt::format("bare-{}", round));
        bare_times.push_back(seconds_of([&] { bare_insert(database.raw, bare); }));
    }
    auto store = fastest(store_times), bare = fastest(bare_times);
    fmt::print("1. insert_file_records of {} records: {:.1f} ms; bare insert loop in one transaction: {:.1f} ms; "
               "ratio {:.2f} (target <= 1.5)\n",
               count, store * 1000, bare * 1000, store / bare);
    bench::report_ratio("sync file records vs a bare insert loop", store / bare, 1.5);
}

// -- 2. one tick --

class ImmediateExecutor final : public SyncExecutor {
public:
    SyncRunAnswer execute_sync_task(const BaiduSyncTask&, const platform::Window&,
                                    const runtime::CancellationToken&) override {
        // A default outcome with no work done, so the background runs add as little as possible to
        // the scheduler's own cost.
        return SyncRunOutcome{};
    }
};

// `total` tasks on one active account, written in one transaction; answers
// the ids of the `due` that make_due makes due.
std::vector<std::string> make_tasks(Database& database, int total, int due) {
    // Both counts must be positive, and due must divide total for the number of ids to come out
    // exact.
    ok(database.raw.exec("BEGIN"), "begin");
    // is_active is not given here, yet the due query asks for is_active = 1, so the tasks can only
    // become due through the column's default.
    ok(database.raw.exec("INSERT INTO baidu_accounts (uk, username, bduss, stoken, last_login_at, created_at, "
                         "updated_at) VALUES (11, 'u', 'b', 's', 1, 1, 1)"),
       "account");
    std::vector<std::string> ids;
    for (int i = 0; i < total; ++i) {
        auto id = fmt::format("task-{:04}", i);
        // The doubled braces come out as an empty JSON object. The values are pasted into the SQL
        // unescaped, which works because the generated ids contain no quotes.
        ok(database.raw.exec(fmt::format(
               "INSERT INTO baidu_sync_tasks (id, name, sync_type, enabled, status, source_config, "
               "source_selected_dirs, target_path, account_uk, schedule_type, interval_seconds, sort_order, "
               "created_at, updated_at) VALUES ('{}', '任务{}', 'share', 1, 'idle', '{{}}', '[\"/a\"]', '/t', 11, "
               "'interval', 3600, {}, 1, 1)",
               id, i, i)),
           "task");
        // With 1,000 tasks and 100 due, every tenth id is taken: task-0000, task-0010, up to
        // task-0990. The due tasks are thus spread through the table instead of lying side by
        // side.
        if (i % (total / due) == 0) ids.push_back(id);
    }
    ok(database.raw.exec("COMMIT"), "commit");
    return ids;
}

// Every task enabled and idle, the `due` ones due at `now`, the rest later.
void make_due(Database& database, const std::vector<std::string>& due, std::int64_t now) {
    ok(database.raw.exec("BEGIN"), "begin");
    // Clearing last_run_at also lets report_tick count the runs started in the current round
    // alone.
    ok(database.raw.exec(fmt::format("UPDATE baidu_sync_tasks SET enabled = 1, status = 'idle', last_run_at = NULL, "
                                     "next_run_at = {}",
                                     now + 3600)),
       "later");
    for (std::size_t i = 0; i < due.size(); ++i) {
        auto s = database.raw.prepare("UPDATE baidu_sync_tasks SET next_run_at = ?2 WHERE id = ?1").value();
        // Each due time is distinct and in the past: the first id gets now - 1, the hundredth now
        // - 100. Ordering by next_run_at therefore returns the ids in reverse.
        s.bind(1, due[i]).bind(2, now - 1 - static_cast<std::int64_t>(i));
        if (!s.run()) throw Failed{"make due"};
    }
    ok(database.raw.exec("COMMIT"), "commit");
}

// Does by hand what the tick is measured against. All due ids are read before the first update,
// because the updates change the very columns the query filters on. No transaction is opened here,
// so each update commits on its own.
void bare_tick(Database& database, std::int64_t now) {
    std::vector<std::string> due;
    auto query = database.raw.prepare("SELECT t.id FROM baidu_sync_tasks t INNER JOIN baidu_accounts a "
                                      "ON t.account_uk = a.uk AND a.is_active = 1 WHERE t.enabled = 1 AND "
                                      "t.status = 'idle' AND t.next_run_at IS NOT NULL AND t.next_run_at <= ?1 "
                                      "ORDER BY t.next_run_at ASC")
                     .value();
    query.bind(1, now);
    while (query.step().value()) due.push_back(query.column_text(0));
    auto update = database.raw.prepare("UPDATE baidu_sync_tasks SET last_run_at = ?2, next_run_at = NULL, "
                                       "status = 'running', updated_at = ?2 WHERE id = ?1")
                      .value();
    for (const auto& id : due) {
        update.reset();
        update.bind(1, id).bind(2, now);
        if (!update.run()) throw Failed{"bare update"};
    }
    // With another number of due tasks the two sides would have done different amounts of work,
    // and the ratio would mean nothing.
    if (due.size() != 100) throw Failed{fmt::format("bare tick saw {} due tasks", due.size())};
}

void report_tick(bool short_mode) {
    Database database;
    const int rounds = short_mode ? 5 : 9;
    // Read once for all rounds. The scheduler reads the real clock, which only moves further past
    // the due times, while the other tasks lie an hour ahead and stay out of reach for as long as
    // the benchmark runs under an hour.
    auto now = runtime::system_clock()->unix_seconds();
    auto due = make_tasks(database, 1000, 100);
    auto scheduler = std::make_shared<BaiduSyncScheduler>(BaiduSyncScheduler::Parts{
        .db = database.store,
        .clock = runtime::system_clock(),
        .executor_factory = [](const SyncExecutorParts&)
            -> std::expected<std::unique_ptr<SyncExecutor>, std::string> { return std::make_unique<ImmediateExecutor>(); },
    });
    scheduler->set_window(platform::Window{"main", std::make_shared<platform::EventHub>()});
    std::vector<double> tick_times, bare_times;
    for (int round = 0; round < rounds; ++round) {
        make_due(database, due, now);
        // Only the tick itself is timed; runs still going when it returns are waited for outside
        // the sample.
        tick_times.push_back(seconds_of([&] { scheduler->tick(); }));
        // The runs must end before the rows are reset, or a late one could change a task again and
        // load the machine during the bare side.
        if (!runtime::wait_for_background_tasks(std::chrono::seconds(30))) throw Failed{"runs did not end"};
        // make_due cleared this column, so exactly 100 filled values show that the tick started as
        // many runs as there were due tasks.
        auto started = database.raw.query_int64("SELECT COUNT(*) FROM baidu_sync_tasks WHERE last_run_at IS NOT NULL");
        if (!started || *started != 100) throw Failed{"the tick did not start 100 runs"};
        // The tick changed the due rows, so they are put back for the bare side to start from the
        // same state.
        make_due(database, due, now);
        bare_times.push_back(seconds_of([&] { bare_tick(database, now); }));
    }
    auto tick = fastest(tick_times), bare = fastest(bare_times);
    fmt::print("2. tick over 1,000 tasks with 100 due: {:.1f} ms; bare due query and 100 updates: {:.1f} ms; "
               "ratio {:.2f} (target <= 2)\n",
               tick * 1000, bare * 1000, tick / bare);
    bench::report_ratio("scheduler tick vs the bare due query and updates", tick / bare, 2);
}

// -- 3. dashboard --

void fill_runs(Database& database, int runs, std::int64_t start, std::int64_t span) {
    // Spreads the runs evenly from start up to, but not including, start + span.
    ok(database.raw.exec("BEGIN"), "begin");
    auto s = database.raw
                 .prepare("INSERT INTO baidu_sync_execution_logs (id, task_id, sync_type, started_at, finished_at, "
                          "status, files_new, files_skipped, files_failed, duration_ms) VALUES (?1, ?2, 'share', ?3, "
                          "?4, ?5, ?6, ?7, ?8, ?9)")
                 .value();
    const char* statuses[] = {"success", "success", "success", "partial", "failed"};
    for (int i = 0; i < runs; ++i) {
        // Multiplying before dividing keeps the fraction of the step: 100,000 runs over 7,776,000
        // seconds lie 77.76 seconds apart, so runs 1 and 2 start at +77 and +155. The cast keeps
        // the product, up to about 7.8e11, in 64 bits.
        auto started = start + static_cast<std::int64_t>(i) * span / runs;
        s.reset();
        s.bind(1, fmt::format("run-{}", i)).bind(2, fmt::format("task-{}", i % 50)).bind(3, started).bind(4, started + 30);
        // Of every five runs three succeed, one is partial and one fails; only the failed one, i %
        // 5 == 4, has a failed file. Durations go from 1000 to 1899 ms.
        s.bind(5, statuses[i % 5]).bind(6, i % 7).bind(7, i % 3).bind(8, i % 5 == 4 ? 1 : 0).bind(9, 1000 + i % 900);
        if (!s.run()) throw Failed{"fill runs"};
    }
    ok(database.raw.exec("COMMIT"), "commit");
}

// The seven statements, each stepped through and its values read.
void bare_dashboard(db::Connection& connection, std::int64_t start, std::int64_t end, bool hourly) {
    // The four task statements have no parameters, so bind is false for them; the other three take
    // the period as ?1 and ?2.
    auto drain = [&](const std::string& sql, bool bind) {
        auto s = connection.prepare(sql).value();
        if (bind) s.bind(1, start).bind(2, end);
        while (s.step().value()) {
            // 26 is the number of columns of the widest statement, the list of recent runs.
            // Reading values as text makes SQLite fetch and convert them, work that stepping alone
            // would leave out.
            for (int c = 0; c < 26; ++c) (void)s.column_text(c);
        }
    };
    // report_dashboard adds no tasks to its database, so these four statements run over an empty
    // table and the weight lies on the three that read the execution logs.
    drain("SELECT COUNT(*) FROM baidu_sync_tasks", false);
    drain("SELECT COUNT(*) FROM baidu_sync_tasks WHERE enabled = 1 AND status = 'running'", false);
    drain("SELECT COALESCE(SUM(total_files_synced), 0) FROM baidu_sync_tasks", false);
    drain("SELECT COALESCE(SUM(total_runs), 0) FROM baidu_sync_tasks", false);
    drain("SELECT id, task_id, sync_type, started_at, finished_at, status, files_new, files_skipped, files_deleted, "
          "files_failed, files_renamed, error_message, duration_ms, api_calls_count, api_avg_response_ms, "
          "retry_count, rate_limit_waits_count, rate_limit_wait_ms, peak_memory_mb, concurrent_dirs_avg, "
          "list_files_ms, md5_dedup_ms, transfer_ms, rename_ms, delete_ms, mirror_sync_ms FROM "
          "baidu_sync_execution_logs WHERE started_at >= ?1 AND started_at <= ?2 ORDER BY started_at DESC LIMIT 20",
          true);
    // The grouping expression cuts the start time to the hour or the day in local time. Over the
    // 90 days that makes about 2,160 hourly groups against some 90 daily ones.
    drain(fmt::format("SELECT {} as date, COUNT(*), COALESCE(SUM(files_new), 0), COALESCE(SUM(files_skipped), 0), "
                      "COALESCE(SUM(files_deleted), 0), COALESCE(SUM(files_failed), 0), "
                      "COALESCE(SUM(files_renamed), 0), AVG(duration_ms) FROM baidu_sync_execution_logs WHERE "
                      "started_at >= ?1 AND started_at <= ?2 GROUP BY date ORDER BY date ASC",
                      hourly ? "strftime('%Y-%m-%d %H:00', started_at, 'unixepoch', 'localtime')"
                             : "date(started_at, 'unixepoch', 'localtime')"),
          true);
    drain("SELECT status, COUNT(*) FROM baidu_sync_execution_logs WHERE started_at >= ?1 AND started_at <= ?2 "
          "GROUP BY status",
          true);
}

void report_dashboard(bool short_mode) {
    Database database;
    const int runs = short_mode ? 20'000 : 100'000;
    const int rounds = short_mode ? 7 : 9;
    // Short mode keeps the same period and only thins out the runs, so the number of groups stays
    // the same.
    const std::int64_t start = 1'704'067'200, span = 90LL * 86'400;  // from 2024-01-01, three months
    fill_runs(database, runs, start, span);
    auto services = std::make_shared<services::AppServices>();
    // The command is given the same store whose read is timed alone, so the two times can be
    // compared.
    services->sync_db = database.store;
    vextral::testing::CommandCaller caller(services);
    for (const char* granularity : {"hour", "day"}) {
        nlohmann::json args = {{"startTime", start}, {"endTime", start + span}, {"granularity", granularity}};
        std::vector<double> command_times, bare_times, store_times;
        for (int round = 0; round < rounds; ++round) {
            // The store's read alone, beside the figure: what the command table adds is the rest.
            store_times.push_back(seconds_of([&] {
                if (!database.store->get_dashboard_stats(start, start + span, granularity)) throw Failed{"dashboard read"};
            }));
            command_times.push_back(seconds_of([&] {
                auto answer = caller.call("get_baidu_sync_dashboard_stats", args);
                // On failure the answer's JSON text carries the reason and becomes the message.
                if (!answer.ok) throw Failed{answer.json};
            }));
            // The first letter is enough to tell hour from day.
            bare_times.push_back(
                seconds_of([&] { bare_dashboard(database.raw, start, start + span, granularity[0] == 'h'); }));
        }
        auto command = fastest(command_times), bare = fastest(bare_times), store = fastest(store_times);
        fmt::print("3. dashboard over {} runs in 3 months, {}: {:.1f} ms through the command table ({:.1f} ms of it "
                   "the store's read); seven statements bare: {:.1f} ms; ratio {:.2f} (target <= 1.3)\n",
                   runs, granularity, command * 1000, store * 1000, bare * 1000, command / bare);
        // The ratio takes the command's full time, including the store's read; the store's own
        // time is printed for information only.
        bench::report_ratio(fmt::format("sync dashboard ({}) vs its statements bare", granularity), command / bare, 1.3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    logging::Setup quiet;
    quiet.standard_error = false;
    logging::configure(std::move(quiet));  // the figures only
    // The reports run in turn, and a Failed from one skips those after it; figures printed before
    // it remain.
    try {
        report_file_records(short_mode);
        report_tick(short_mode);
        report_dashboard(short_mode);
    } catch (const Failed& failed) {
        fmt::print("benchmark failed: {}\n", failed.what);
        return 1;
    }
    return 0;
}
