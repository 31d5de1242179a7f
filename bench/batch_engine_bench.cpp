// Batch engine figures, each set against a baseline of the same run:
//  1. the engine's own work per item (the stored log line with its two events,
//     the progress report with its two) against a bare single-row insert into
//     the same table with the same pragmas (target at most 3x); beside it the
//     items per second of a whole copy into 2 targets, on a pacing table that
//     never waits and a fake drive whose tasks end at once;
//  2. a 1,000-item copy under the built-in pacing table against the least time
//     that table allows (target within 5%);
//  3. a 覆盖 copy into two targets that already hold the tree, so that every
//     folder is merged: its requests against the fewest the overwrite rule
//     needs (target: no more), and its time under the built-in table against
//     the least that table allows those requests (target within 5%);
//  4. the p99 of get_batch_history, called through the command table, while 20
//     batch tasks poll drive tasks that never end, against its idle p99
//     (target at most 2x); every task must keep polling meanwhile.
// "--short" (the test suite's mode) copies fewer items in 1., runs 2. and 3. on
// a clock that jumps over each wait, and samples 4. for less time. Exits 1 when
// a run fails, a merge loses the target's own folder or a task stops polling;
// times are reported, never asserted.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "app/command_table.h"
#include "app/registry.h"
#include "batch/executor/batch_executor.h"
#include "batch/executor/drive_paths.h"
#include "batch/task_frame.h"
#include "db/connection.h"
#include "db/init_db.h"
#include "figure.h"
#include "least_paced_time.h"
#include "fakes/fake_drive.h"
#include "platform/log_setup.h"
#include "skipping_clock.h"
#include "support/temp_dir.h"

using namespace vextral;
using Steady = std::chrono::steady_clock;

namespace {

constexpr std::string_view kInsertLog =
    "INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message, file_path) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

double seconds_since(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

std::string episode_path(int i) { return fmt::format("/资料/视频/第{:05}集.mp4", i); }

fakes::FakeAccount account_number(int n) {
    return {fmt::format("bduss-{}", n), fmt::format("stoken-{}", n), n + 1, fmt::format("user{}", n),
            fmt::format("tok-{}", n)};
}

vextral::file_api::Account drive_account(const fakes::FakeAccount& account) {
    return {account.bduss, account.stoken, account.bdstoken};
}

// Every episode of the folder, found by one typed scan: a single source keeps
// the lookups out of the figures.
const batch::BatchOptions kAllEpisodes{true, std::vector<std::string>{"mp4"}, "all"};

void add_episodes(fakes::FakeDrive& drive, std::int64_t uk, int count) {
    for (int i = 0; i < count; ++i) drive.add_file(uk, episode_path(i));
}

// A table under which no request waits.
pacing::BatchConfig open_pacing() {
    auto config = pacing::BatchConfig::defaults();
    for (auto& [word, entry] : config.api_rate_limit.paths) entry = {entry.name, entry.group, 1e9, 1e9, 1};
    config.api_rate_limit.default_entry = {"", "", 1e9, 1e9, 1};
    return config;
}

std::shared_ptr<batch::BatchExecutor> make_executor(const fakes::FakeDrive& drive, const pacing::BatchConfig& config,
                                                    std::shared_ptr<run_frame::TaskHistoryDb> history,
                                                    std::shared_ptr<runtime::Clock> clock) {
    return std::make_shared<batch::BatchExecutor>(batch::BatchExecutor::Parts{
        std::make_shared<file_api::FileApiClient>(drive.origin()), std::make_shared<pacing::LiveBatchConfig>(config),
        std::make_shared<batch::ConflictManager>(), std::make_shared<pacing::ApiRateLimiter>(config.api_rate_limit, clock),
        std::move(history), clock, {}});
}

// An open page: takes every event off its queue as the bridge's stream does.
class DrainedPage {
public:
    explicit DrainedPage(const std::shared_ptr<platform::EventHub>& hub)
        : subscription_(hub->subscribe()), thread_([this] {
              while (!stop_) subscription_->next(std::chrono::milliseconds(50));
          }) {}
    ~DrainedPage() {
        stop_ = true;
        thread_.join();
    }

private:
    std::shared_ptr<platform::EventSubscription> subscription_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The baseline: one autocommitted row into the same table, on a connection
// opened the application's way, through a statement prepared once.
class BareInsert {
public:
    explicit BareInsert(const std::filesystem::path& data_dir)
        : connection_(db::connection::open_db(data_dir / db::kDatabaseFileName).value()) {
        sqlite3_prepare_v2(connection_.handle(), kInsertLog.data(), static_cast<int>(kInsertLog.size()), &statement_,
                           nullptr);
    }
    ~BareInsert() { sqlite3_finalize(statement_); }

    bool insert(std::string_view task_id, std::int64_t timestamp, std::string_view message, std::string_view path) {
        bind_text(1, "batch");
        bind_text(2, task_id);
        sqlite3_bind_int64(statement_, 3, timestamp);
        bind_text(4, "success");
        bind_text(5, message);
        bind_text(6, path);
        bool done = sqlite3_step(statement_) == SQLITE_DONE;
        sqlite3_reset(statement_);
        return done;
    }

private:
    void bind_text(int index, std::string_view text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }

    db::Connection connection_;
    sqlite3_stmt* statement_ = nullptr;
};

// One account's episodes on a fake drive whose tasks end at once, and an
// executor with a store of its own, under `config` and `clock`.
struct CopyBench {
    CopyBench(int items, const pacing::BatchConfig& config, std::shared_ptr<runtime::Clock> clock) {
        db::init_db(dir.path()).value();
        history = run_frame::TaskHistoryDb::create(dir.path(), clock).value();
        drive.add_account(account);
        drive.set_task_running_queries(0);
        add_episodes(drive, account.uk, items);
        executor = make_executor(drive, config, history, clock);
    }

    // "newcopy" sends every item: the skip policy's listings are the drive's cost, not the engine's.
    batch::RunResult<void> copy(std::vector<std::string> targets) {
        batch::CopyRequest request{{"/资料/视频"}, std::move(targets), kAllEpisodes, "newcopy"};
        auto done = executor->execute_batch_copy({"main", hub}, batch::new_task_id(), drive_account(account), request,
                                                 token);
        if (!done) fmt::print("copy failed: {}\n", done.error().text());
        return done;
    }

    vextral::testing::TempDir dir;
    fakes::FakeAccount account = account_number(0);
    std::shared_ptr<run_frame::TaskHistoryDb> history;
    fakes::FakeDrive drive;
    std::shared_ptr<batch::BatchExecutor> executor;
    std::shared_ptr<platform::EventHub> hub = std::make_shared<platform::EventHub>();
    DrainedPage page{hub};
    runtime::CancellationToken token;
};

struct Percentiles {
    double p50_us;
    double p99_us;
};

Percentiles percentiles(std::vector<double> samples) {
    if (samples.empty()) return {0, 0};
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))]; };
    return {at(0.50), at(0.99)};
}

using bench::SkippingClock;

// ---- 1. engine cost per item ----------------------------------------------

// What a copy does for each item of a finished chunk (see run_move_or_copy),
// timed against the bare insert in interleaved blocks so both see the same
// machine load. Returns false when an insert failed.
bool engine_cost_per_item(int items, double& engine_us, double& bare_us) {
    auto clock = runtime::system_clock();
    CopyBench bench(0, open_pacing(), clock);
    vextral::testing::TempDir bare_dir;
    if (!db::init_db(bare_dir.path())) return false;
    auto run = bench.executor->start_run({"main", bench.hub}, batch::new_task_id(), {"b", "s", "t"}, bench.token);
    run.counters.total = run.counters.total_files = static_cast<std::uint32_t>(items);
    BareInsert bare(bare_dir.path());

    constexpr int kBlocks = 10;
    const int block = std::max(1, items / kBlocks);
    double engine_seconds = 0, bare_seconds = 0;
    int done = 0;
    bool ok = true;
    while (done < items) {
        const int end = std::min(items, done + block);
        auto start = Steady::now();
        for (int i = done; i < end; ++i) {
            auto path = episode_path(i);
            ++run.counters.success;
            run.reporter.success(fmt::format("{} → {}", path, "/备份/视频/"), path);
            run.emit_progress(static_cast<std::uint32_t>(i / 100 + 1), static_cast<std::uint32_t>(items / 100 + 1));
        }
        engine_seconds += seconds_since(start);
        start = Steady::now();
        for (int i = done; i < end; ++i) {
            auto path = episode_path(i);
            ok = bare.insert(run.reporter.task_id, clock->unix_seconds(), fmt::format("{} → {}", path, "/备份/视频/"),
                             path) && ok;
        }
        bare_seconds += seconds_since(start);
        done = end;
    }
    auto stored = bench.history->get_logs("batch", run.reporter.task_id, -1);
    ok = ok && stored && stored->size() == static_cast<std::size_t>(items);
    engine_us = engine_seconds / items * 1e6;
    bare_us = bare_seconds / items * 1e6;
    return ok;
}

// A whole copy of `items` episodes into two targets; false when it failed.
bool copy_throughput(int items, double& seconds) {
    CopyBench bench(items, open_pacing(), runtime::system_clock());
    auto start = Steady::now();
    auto done = bench.copy({"/备份一", "/备份二"});
    seconds = seconds_since(start);
    return done && bench.drive.children(bench.account.uk, "/备份二/视频").size() == static_cast<std::size_t>(items);
}

bool report_engine_cost(bool short_mode) {
    const int items = short_mode ? 1'000 : 10'000;
    double engine_us = 0, bare_us = 0;
    bool ok = engine_cost_per_item(items * 2, engine_us, bare_us);
    double ratio = engine_us / bare_us;
    fmt::print("1. engine work per item (log row, 2 log events, progress, 2 progress events) over {} items: {:.1f} us; "
               "bare single-row insert: {:.1f} us; ratio {:.2f}x (target <= 3x): {}\n",
               items * 2, engine_us, bare_us, ratio, ratio <= 3.0 ? "met" : "missed");
    bench::report_ratio("batch engine work per item vs a bare insert", ratio, 3);
    double seconds = 0;
    ok = copy_throughput(items, seconds) && ok;
    fmt::print("   whole copy of {} items into 2 targets{}: {:.2f} s, {:.0f} items/s, {:.1f} us per item\n", items,
               short_mode ? " (short mode; the full run copies 10,000)" : "", seconds, items * 2 / seconds,
               seconds / (items * 2) * 1e6);
    return ok;
}

// ---- 2. pacing of a 1,000-item copy ---------------------------------------

// The least time the table allows `requests` requests on one key: the bucket
// starts full, so the first `capacity` go at once and the k-th has to wait
// until the refill has made up the rest, (k - capacity) / rate. A run lists
// its sources first and submits after, so the two keys' bounds add up. The
// poll after each submission cannot be left out, but a drive task that has
// ended by its first query costs a round trip and no polling interval, so the
// polls add nothing to this bound.
double least_paced_seconds(const pacing::BatchConfig& config, const std::string& word, std::size_t requests) {
    const auto& entry = config.api_rate_limit.entry_for(word);
    return std::max(0.0, static_cast<double>(requests) - entry.capacity) / entry.rate;
}

bool report_pacing(bool short_mode) {
    constexpr int kItems = 1'000;
    std::shared_ptr<SkippingClock> skipping;
    std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
    if (short_mode) clock = skipping = std::make_shared<SkippingClock>();
    const auto config = pacing::BatchConfig::defaults();
    CopyBench bench(kItems, config, clock);
    auto start = clock->now();
    auto done = bench.copy({"/备份"});
    double elapsed = std::chrono::duration<double>(clock->now() - start).count();

    const auto chunks = batch::chunk_count(kItems, config.batch_operations.batch_size);
    const auto submissions = bench.drive.requests_to("/api/filemanager").size();
    const auto listings = bench.drive.requests_to("/api/list").size();
    const double least =
        least_paced_seconds(config, "file_list", listings) + least_paced_seconds(config, "filemanager", chunks);
    const auto clock_text =
        short_mode ? fmt::format("short mode: real clock jumping over the waits, {:.3f} s of them skipped",
                                 std::chrono::duration<double>(skipping->skipped()).count())
                   : std::string("real clock");
    fmt::print("2. paced copy of {} items under the built-in table ({}): {} listings and {} submissions in {:.3f} s; "
               "least the table allows {:.3f} s; ratio {:.3f} (target <= 1.05): {}\n",
               kItems, clock_text, listings, submissions, elapsed, least, elapsed / least,
               elapsed / least <= 1.05 ? "met" : "missed");
    bench::report_ratio("paced batch copy vs the least the pacing table allows", elapsed / least, 1.05);
    return done && submissions == chunks;
}

// ---- 3. a 覆盖 copy into targets that already hold the tree ----------------

// The tree copied: each folder with the files directly in it.
struct TreeFolder {
    const char* path;
    int files;
};
constexpr TreeFolder kHeldTree[] = {{"/影视", 0}, {"/影视/纪录片", 2}, {"/影视/电视剧", 0}, {"/影视/电视剧/第一季", 4}};
constexpr const char* kHoldingTargets[] = {"/备份", "/同步"};

// The fewest requests the overwrite rule lets such a copy make, each folder
// fitting one page: the source found on the first page of its parent; in
// every target, the target and each folder of the tree read whole (its page
// and the empty page after it); each source folder read once, one page; and
// one submission per target and folder that holds files.
struct FewestRequests {
    std::size_t listings = 1;
    std::size_t submissions = 0;
};

FewestRequests fewest_for_held_tree() {
    FewestRequests fewest;
    for ([[maybe_unused]] const auto* target : kHoldingTargets) {
        fewest.listings += 2;
        for (const auto& folder : kHeldTree) {
            fewest.listings += 2;
            if (folder.files > 0) ++fewest.submissions;
        }
    }
    fewest.listings += std::size(kHeldTree);
    return fewest;
}

// The least time the table allows the paced requests the drive received, in
// their order (status queries are not paced).
double least_for_requests(const pacing::BatchConfig& config, const fakes::FakeDrive& drive) {
    bench::LeastPacedTime least(config);
    for (const auto& request : drive.requests()) {
        if (request.path == "/api/list") least.request("file_list");
        if (request.path == "/api/filemanager") least.request("filemanager");
    }
    return least.seconds();
}

bool report_merge(bool short_mode) {
    std::shared_ptr<SkippingClock> skipping;
    std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
    if (short_mode) clock = skipping = std::make_shared<SkippingClock>();
    const auto config = pacing::BatchConfig::defaults();
    CopyBench bench(0, config, clock);
    auto& drive = bench.drive;
    const auto uk = bench.account.uk;
    for (const auto& folder : kHeldTree) {
        for (int i = 0; i < folder.files; ++i) {
            for (std::string root : {"", "/备份", "/同步"}) drive.add_file(uk, fmt::format("{}{}/第{:02}集.mp4", root, folder.path, i));
        }
    }
    drive.add_file(uk, "/备份/影视/我的笔记/笔记.txt");  // only the target holds it
    drive.clear_requests();

    auto start = clock->now();
    batch::CopyRequest request{{"/影视"}, {std::begin(kHoldingTargets), std::end(kHoldingTargets)}, {}, "overwrite"};
    auto done = bench.executor->execute_batch_copy({"main", bench.hub}, batch::new_task_id(),
                                                   drive_account(bench.account), request, bench.token);
    double elapsed = std::chrono::duration<double>(clock->now() - start).count();
    if (!done) fmt::print("merge copy failed: {}\n", done.error().text());
    const bool kept = drive.entry(uk, "/备份/影视/我的笔记/笔记.txt").has_value();

    const auto fewest = fewest_for_held_tree();
    const auto listings = drive.requests_to("/api/list").size();
    const auto submissions = drive.requests_to("/api/filemanager").size();
    const double requests = static_cast<double>(listings + submissions);
    const double least = least_for_requests(config, drive);
    fmt::print("3. 覆盖 copy of a tree of {} folders into {} targets that hold it, under the built-in table ({}): "
               "{} listings and {} submissions (the rule's fewest {} and {}) in {:.3f} s; least the table allows "
               "{:.3f} s; the target's own folder {}\n",
               std::size(kHeldTree), std::size(kHoldingTargets),
               short_mode ? "short mode: real clock jumping over the waits" : "real clock", listings, submissions,
               fewest.listings, fewest.submissions, elapsed, least, kept ? "kept" : "LOST");
    bench::report_ratio("覆盖 copy into targets holding the tree: requests vs the fewest the rule needs",
                        requests / static_cast<double>(fewest.listings + fewest.submissions), 1);
    bench::report_ratio("覆盖 copy into targets holding the tree: paced time vs the least the pacing table allows",
                        elapsed / least, 1.05);
    return done && kept;
}

// ---- 4. history reads while tasks poll ------------------------------------

struct CommandBench {
    CommandBench() {
        db::init_db(dir.path()).value();
        services->history_db = run_frame::TaskHistoryDb::create(dir.path(), services->clock).value();
        services->batch_executor = make_executor(drive, services->batch_config->current(), services->history_db,
                                                 services->clock);
        // Rows of earlier runs, as many as the history drawer asks for.
        for (int i = 0; i < 100; ++i) {
            auto id = batch::new_task_id();
            (void)services->history_db->insert_running(id, "batch", "copy", R"({"source_count":1})");
            (void)services->history_db->finish(id, "success", std::nullopt, std::nullopt);
        }
        registry = std::make_unique<app::Registry>(services, app::command_table(), serial, pool);
    }

    std::pair<bool, std::string> call(const std::string& name, const nlohmann::json& args) {
        std::promise<std::pair<bool, std::string>> answer;
        auto future = answer.get_future();
        registry->invoke_handler(name, args, false, {"main", services->events},
                                 [&answer](bool ok, std::string json) { answer.set_value({ok, std::move(json)}); });
        return future.get();
    }

    // Back-to-back calls for `seconds`; the round trip of each in microseconds.
    std::vector<double> sample_history(double seconds, bool& ok) {
        std::vector<double> samples;
        auto until = Steady::now() + std::chrono::duration<double>(seconds);
        while (Steady::now() < until) {
            auto start = Steady::now();
            auto [answered, json] = call("get_batch_history", {{"limit", 100}});
            samples.push_back(seconds_since(start) * 1e6);
            ok = ok && answered;
        }
        return samples;
    }

    vextral::testing::TempDir dir;
    fakes::FakeDrive drive{32};
    std::shared_ptr<services::AppServices> services = std::make_shared<services::AppServices>();
    runtime::WorkerPool serial{"sync-commands", 1};  // as the program runs them
    runtime::WorkerPool pool{"commands", 64};
    std::unique_ptr<app::Registry> registry;
};

// Drive task id -> status queries among the fake's records.
std::map<std::string, int> polls_by_task(const fakes::FakeDrive& drive) {
    std::map<std::string, int> polls;
    for (const auto& request : drive.requests_to("/share/taskquery")) ++polls[request.query];
    return polls;
}

std::string start_copy(CommandBench& bench, const fakes::FakeAccount& account) {
    auto [started, json] = bench.call(
        "batch_copy_files", {{"bduss", account.bduss}, {"stoken", account.stoken}, {"bdstoken", account.bdstoken},
                             {"sourcePaths", {"/资料/视频"}}, {"targetDirs", {"/备份"}},
                             {"options", {{"recursive", true}, {"file_types", {"mp4"}}, {"target_type", "all"}}},
                             {"conflictAction", "newcopy"}});
    if (!started) fmt::print("batch_copy_files failed: {}\n", json);
    return started ? nlohmann::json::parse(json).get<std::string>() : std::string();
}

struct BusyRound {
    std::vector<double> samples;
    std::map<std::string, int> polls;
    std::size_t started = 0;
    std::size_t ended = 0;
};

// Starts one task per account (so none waits for another in the limiter),
// samples once all of them poll, then stops them and waits for their ends.
BusyRound busy_round(CommandBench& bench, int tasks, double seconds, bool& ok) {
    BusyRound round;
    auto statuses = bench.services->events->subscribe();
    std::vector<std::string> ids;
    for (int n = 0; n < tasks; ++n) {
        auto id = start_copy(bench, account_number(n));
        if (!id.empty()) ids.push_back(id);
    }
    round.started = ids.size();
    auto give_up = Steady::now() + std::chrono::seconds(60);
    while (polls_by_task(bench.drive).size() < ids.size() && Steady::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bench.drive.clear_requests();
    round.samples = bench.sample_history(seconds, ok);
    round.polls = polls_by_task(bench.drive);
    for (const auto& id : ids) ok = bench.call("stop_batch_task", {{"taskId", id}}).first && ok;
    std::set<std::string> ended;
    while (ended.size() < ids.size()) {
        auto event = statuses->next(std::chrono::seconds(30));
        if (!event) break;
        if (event->name.starts_with("task-status-")) ended.insert(event->name);
    }
    round.ended = ended.size();
    bench.drive.clear_requests();
    return round;
}

// Idle and busy phases take turns, so that both see the same machine load.
bool report_history_under_load(bool short_mode) {
    constexpr int kTasks = 20;
    const int rounds = short_mode ? 2 : 4;
    const double idle_seconds = short_mode ? 1.0 : 2.0;
    const double busy_seconds = short_mode ? 2.5 : 5.0;  // longer than the polling interval
    CommandBench bench;
    DrainedPage page(bench.services->events);
    bench.drive.set_task_running_queries(1 << 30);
    for (int n = 0; n < kTasks; ++n) {
        auto account = account_number(n);
        bench.drive.add_account(account);
        add_episodes(bench.drive, account.uk, 100);
    }
    bool ok = true;
    std::vector<double> idle_samples, busy_samples;
    std::size_t kept_polling = kTasks, ended = 0, started = 0;
    int fewest = std::numeric_limits<int>::max(), most = 0;
    for (int r = 0; r < rounds; ++r) {
        auto idle = bench.sample_history(idle_seconds, ok);
        idle_samples.insert(idle_samples.end(), idle.begin(), idle.end());
        auto busy = busy_round(bench, kTasks, busy_seconds, ok);
        busy_samples.insert(busy_samples.end(), busy.samples.begin(), busy.samples.end());
        kept_polling = std::min(kept_polling, busy.polls.size());
        started += busy.started;
        ended += busy.ended;
        for (const auto& [task, count] : busy.polls) {
            fewest = std::min(fewest, count);
            most = std::max(most, count);
        }
    }
    if (kept_polling == 0) fewest = 0;
    auto idle = percentiles(idle_samples);
    auto busy = percentiles(busy_samples);
    double ratio = busy.p99_us / idle.p99_us;
    fmt::print("4. get_batch_history (100 rows) through the command table, {} idle and {} busy phases taking turns: "
               "idle p50 {:.0f} us, p99 {:.0f} us ({} calls); while {} tasks poll: p50 {:.0f} us, p99 {:.0f} us ({} "
               "calls); p99 ratio {:.2f} (target <= 2): {}\n",
               rounds, rounds, idle.p50_us, idle.p99_us, idle_samples.size(), kTasks, busy.p50_us, busy.p99_us,
               busy_samples.size(), ratio, ratio <= 2.0 ? "met" : "missed");
    bench::report_ratio("batch history p99 while 20 tasks poll vs idle", ratio, 2);
    fmt::print("   in every busy phase ({:.1f} s each) {} of {} tasks kept polling, {} to {} status queries each "
               "(every {} ms); {} of {} tasks ended after their stop\n",
               busy_seconds, kept_polling, kTasks, fewest, most,
               bench.services->batch_config->current().batch_operations.polling_interval, ended, started);
    return ok && kept_polling == kTasks && fewest > 0 && ended == started && started == std::size_t(kTasks * rounds);
}

}  // namespace

int main(int argc, char** argv) {
    bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    // The tasks' own lines in the system log (start, end, stop) would bury the figures.
    logging::Setup quiet;
    quiet.standard_error = false;
    logging::configure(std::move(quiet));
    bool ok = report_engine_cost(short_mode);
    ok = report_pacing(short_mode) && ok;
    ok = report_merge(short_mode) && ok;
    ok = report_history_under_load(short_mode) && ok;
    return ok ? 0 : 1;
}
