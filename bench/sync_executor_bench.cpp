// Sync executor figures, each printed "met" or "missed" with its ratio; the
// program fails only when a run fails or saves the wrong number of files.
//  1. Requests of one full-sync run of a generated share, half of whose
//     folders the target already holds in nested trees, against the fewest
//     such a run can make: the preparation's three, one per source and target
//     page (a page of exactly the number asked for is followed by one more),
//     one transfer per 200 new files of a folder, one creation per missing
//     folder, and for each folder where a deletion is pending (every tenth
//     folder the target holds has a stray file) the second reading of its
//     source to an empty page and one deletion. The drive's task-status
//     queries are left out of both counts: the drive decides how many it takes.
//     Target 1.15x.
//  2. That run's time on the built-in pacing table and the fake clock against
//     the least time the table allows its requests. Target 1.05x.
//  3. Peak resident memory (VmHWM) growth of a run of a generated share served
//     by the fake drive in its own process: at most 64 MB, and per file at
//     most 1.25x that of a five times smaller run.
// Full mode: 20,000 files in 2,000 folders and 100,000 files; "--short" (the
// test suite's mode): 2,000 in 200 and 20,000.

#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include <fmt/format.h>

#include "baidu_sync/executor/baidu_sync_executor.h"
#include "baidu_sync/sync_db.h"
#include "run_frame/task_history.h"
#include "db/connection.h"
#include "db/init_db.h"
#include "fakes/fake_drive.h"
#include "least_paced_time.h"
#include "pacing/rate_limiter.h"
#include "platform/log_setup.h"
#include "runtime/clock.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "figure.h"

using namespace vextral;

namespace {

constexpr std::int64_t kUser = 11, kSharer = 99;
constexpr std::size_t kFilesPerFolder = 10;

// Pages the paging rule reads for `entries`: a full page is followed by another.
std::size_t pages_of(std::size_t entries, std::size_t per_page) { return entries / per_page + 1; }
// Pages a reading to an empty page takes for `entries`.
std::size_t pages_to_empty(std::size_t entries, std::size_t per_page) {
    return (entries + per_page - 1) / per_page + 1;
}
constexpr std::string_view kTaskQuery = "/share/taskquery";

const char* verdict(bool met) { return met ? "met" : "missed"; }

// The database, stores and executor of a run against the drive at `origin`.
struct Runner {
    explicit Runner(const std::string& origin) {
        db::init_db(dir.path()).value();
        store = std::make_shared<baidu_sync::BaiduSyncDb>(db::connection::open_db(dir / db::kDatabaseFileName).value(), clock);
        history = std::make_shared<run_frame::TaskHistoryDb>(db::connection::open_db(dir / db::kDatabaseFileName).value(), clock);
        auto raw = db::connection::open_db(dir / db::kDatabaseFileName).value();
        raw.exec("INSERT INTO baidu_accounts (uk, username, bduss, stoken, last_login_at, created_at, updated_at, is_active) "
                 "VALUES (11, 'me', 'b11', 's', 1, 1, 1, 1)")
            .value();
        limiter = std::make_shared<pacing::ApiRateLimiter>(pacing::BatchConfig::defaults().api_rate_limit, clock);
        auto factory = baidu_sync::executor::make_executor_factory(
            {std::make_shared<file_api::FileApiClient>(origin), clock, std::chrono::milliseconds(100)});
        executor = factory({store, history, limiter}).value();
    }

    baidu_sync::SyncRunAnswer run(const std::string& surl, const std::string& source) {
        auto id = store->create_task({.name = "bench",
                                      .sync_type = "share",
                                      .source_config = fmt::format(R"({{"share_url":"x","share_surl":"{}","share_pwd":""}})", surl),
                                      .source_selected_dirs = {source},
                                      .target_path = "/备份",
                                      .account_uk = kUser,
                                      .schedule_type = "interval",
                                      .interval_seconds = 600,
                                      .full_sync = true});
        if (!id) return std::unexpected(run_frame::RunFailure::because(id.error()));
        return executor->execute_sync_task(store->get_task(*id).value().value(), platform::Window{}, {});
    }

    testing::TempDir dir;
    std::shared_ptr<runtime::FakeClock> clock = std::make_shared<runtime::FakeClock>(1'715'738'400, true);
    std::shared_ptr<baidu_sync::BaiduSyncDb> store;
    std::shared_ptr<run_frame::TaskHistoryDb> history;
    std::shared_ptr<pacing::ApiRateLimiter> limiter;
    std::shared_ptr<baidu_sync::SyncExecutor> executor;
};

// The least time the built-in table allows the requests the drive saw, in their order.
std::optional<double> least_paced_seconds(const fakes::FakeDrive& drive) {
    static const std::map<std::string, std::string> words = {
        {"/api/gettemplatevariable", "get_bdstoken"}, {"/share/verify", "share_verify"},
        {"/share/list", "share_list"},                {"/api/list", "file_list"},
        {"/api/create", "create_folder"},             {"/share/transfer", "share_transfer"},
        {"/api/filemanager", "filemanager"}};
    auto config = pacing::BatchConfig::defaults();
    bench::LeastPacedTime least(config);
    for (const auto& request : drive.requests()) {
        if (request.path.starts_with("/s/")) continue;  // the share page, read within the paced verification
        if (request.path == kTaskQuery) continue;       // polls keep their own interval, unpaced
        auto word = words.find(request.path);
        if (word == words.end()) {
            fmt::print("unexpected request {}\n", request.path);
            return std::nullopt;
        }
        least.request(word->second);
    }
    return least.seconds();
}

bool report_requests_and_pacing(bool short_mode) {
    const std::size_t folders = short_mode ? 200 : 2'000;
    const std::string source = "/分享/资料", root = "/备份/资料";
    fakes::FakeDrive drive;
    drive.add_account({.bduss = "b11", .stoken = "s", .uk = kUser, .username = "me", .bdstoken = "t11"});
    drive.add_account({.bduss = "b99", .stoken = "s", .uk = kSharer, .username = "sharer", .bdstoken = "t99"});
    drive.add_generated_tree(
        {.uk = kSharer, .root = source, .depth = 1, .fanout = static_cast<int>(folders), .files = kFilesPerFolder});
    drive.add_share({.surl = "1bench", .pwd = "", .owner_uk = kSharer, .paths = {source}, .title = "资料"});
    // Every other folder is in the target already, a tree inside the root job's tree.
    std::size_t present = 0;
    for (std::size_t d = 0; d < folders; d += 2, ++present) {
        for (std::size_t f = 0; f < kFilesPerFolder; ++f) {
            auto name = fmt::format("/d{}/f{}.bin", d, f);
            drive.add_file(kUser, root + name, 1, fakes::FakeDrive::generated_md5(source + name));
        }
    }
    // A file of the user's in every tenth folder already there: mirror deletion has work there.
    std::size_t strays = 0;
    for (std::size_t d = 0; d < folders; d += 20, ++strays) drive.add_file(kUser, fmt::format("{}/d{}/stray.bin", root, d), 1, "stray");
    Runner runner(drive.origin());
    drive.clear_requests();
    const auto started = runner.clock->now();
    auto outcome = runner.run("1bench", source);
    const double elapsed = std::chrono::duration<double>(runner.clock->now() - started).count();
    if (!outcome) {
        fmt::print("run failed: {}\n", outcome.error().sync_record_text());
        return false;
    }
    const auto missing = folders - present;
    const auto transfers_per_folder = (kFilesPerFolder + 199) / 200;
    const auto least = 3 + pages_of(folders, 100) + folders  // preparation, source pages
                       // target pages, each folder read on to an empty page: a listing that
                       // decides what is sent with overwrite must be whole
                       + pages_to_empty(present, 100) + present * pages_to_empty(kFilesPerFolder, 100)
                       + missing * transfers_per_folder      // transfers
                       + missing                             // creations
                       + strays * (pages_to_empty(kFilesPerFolder, 100) + 1);  // second readings, deletions
    const auto sent = drive.requests().size() - drive.requests_to(kTaskQuery).size();
    const double ratio = static_cast<double>(sent) / static_cast<double>(least);
    fmt::print("1. requests for {} files in {} folders, {} new, {} deleted: {} sent, least {} ({} of them for the "
               "deletions' second readings); ratio {:.3f}x (target <= 1.15x): {}\n",
               folders * kFilesPerFolder, folders, outcome->files_new, outcome->files_deleted, sent, least,
               strays * pages_to_empty(kFilesPerFolder, 100), ratio, verdict(ratio <= 1.15));
    bench::report_ratio("sync run's drive requests vs the fewest it needs", ratio, 1.15);
    auto least_seconds = least_paced_seconds(drive);
    if (!least_seconds) return false;
    const double paced = elapsed / *least_seconds;
    fmt::print("2. that run on the built-in pacing table (fake clock): {:.1f} s, least the table allows {:.1f} s; "
               "ratio {:.3f}x (target <= 1.05x): {}\n",
               elapsed, *least_seconds, paced, verdict(paced <= 1.05));
    bench::report_ratio("paced sync run vs the least the pacing table allows", paced, 1.05);
    return outcome->files_new == static_cast<std::int32_t>(missing * kFilesPerFolder) && outcome->files_failed == 0 &&
           outcome->files_deleted == static_cast<std::int32_t>(strays);
}

// VmHWM of this process in bytes.
std::int64_t peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
}

bool report_memory(bool short_mode) {
    const std::size_t small = short_mode ? 4'000 : 20'000, large = small * 5;
    constexpr int kFiles = 100;  // per folder
    testing::TempDir dir;
    nlohmann::json seed = {
        {"accounts",
         {{{"bduss", "b11"}, {"stoken", "s"}, {"uk", kUser}, {"username", "me"}, {"bdstoken", "t11"}, {"folders", {"/备份"}}},
          {{"bduss", "b99"}, {"stoken", "s"}, {"uk", kSharer}, {"username", "sharer"}, {"bdstoken", "t99"}}}},
        {"generated", nlohmann::json::array()},
        {"shares", nlohmann::json::array()}};
    for (auto files : {small, large}) {
        auto root = fmt::format("/分享/大{}", files);
        seed["generated"].push_back(
            {{"uk", kSharer}, {"root", root}, {"depth", 1}, {"fanout", files / kFiles}, {"files", kFiles}});
        seed["shares"].push_back({{"surl", fmt::format("1big{}", files)}, {"owner_uk", kSharer}, {"paths", {root}}});
    }
    std::ofstream(dir / "seed.json") << seed.dump();
    testing::ChildProcess fake({FAKE_DRIVE_BINARY, "--seed", (dir / "seed.json").string()}, {});
    auto port = fake.read_line_starting_with("port=", std::chrono::seconds(10));
    if (!port) {
        fmt::print("the fake drive did not start: {}\n", fake.error_output());
        return false;
    }
    fake.keep_draining();
    Runner runner("http://127.0.0.1:" + port->substr(5));
    const auto base = peak_resident_bytes();
    std::map<std::size_t, std::int64_t> growth;
    for (auto files : {small, large}) {
        auto outcome = runner.run(fmt::format("1big{}", files), fmt::format("/分享/大{}", files));
        if (!outcome || outcome->files_new != static_cast<std::int32_t>(files)) {
            fmt::print("run of {} files failed: {}\n", files, outcome ? "wrong count" : outcome.error().sync_record_text());
            return false;
        }
        growth[files] = peak_resident_bytes() - base;
    }
    fake.send_signal(SIGTERM);
    fake.wait();
    const double mb = static_cast<double>(growth[large]) / (1 << 20);
    const double per_file = (static_cast<double>(growth[large]) / static_cast<double>(large)) /
                            std::max(1.0, static_cast<double>(growth[small]) / static_cast<double>(small));
    fmt::print("3. peak memory growth for a generated {}-file share (fake drive in its own process): {:.1f} MB "
               "(target <= 64 MB): {}; per file {:.3f}x that of a {}-file run (target <= 1.25x): {}\n",
               large, mb, verdict(mb <= 64), per_file, small, verdict(per_file <= 1.25));
    bench::report_at_most(fmt::format("sync run's peak memory growth for {} files", large), mb, 64, "MB");
    bench::report_ratio("sync run's memory per file, large vs small share", per_file, 1.25);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    logging::Setup quiet;
    quiet.standard_error = false;
    logging::configure(std::move(quiet));
    // Memory first: the peak of a run measures only while no earlier one raised it.
    bool ok = report_memory(short_mode);
    ok = report_requests_and_pacing(short_mode) && ok;
    return ok ? 0 : 1;
}
