// Bulk-share and advertisement figures, each set against a baseline of the same run:
//  1. cleaning a tree of 10,000 entries that holds 500 matches, on the built-in
//     pacing table, against the least time that table allows for the requests
//     the run sent (target within 5%), with the number of delete requests;
//  2. drop_covered_matches on 100,000 matches against a bare sort of the same
//     paths (target at most 3x: a quadratic ancestor test would miss it by far);
//  3. a bulk share of 1,000 items under the built-in table and the request
//     interval, against the least time the share bucket and the pauses allow
//     (target within 5%).
// The runs go to the fake drive over loopback on a clock that jumps over each
// wait, so their work counts at its real cost and their waits at their length.
// "--short" (the test suite's mode) makes the tree and the share five times
// smaller. Exits 1 when a run fails or sends other requests than it should;
// times are reported, never asserted.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "batch/ads/clean_ads_executor.h"
#include "batch/drive_paths.h"
#include "batch/share/batch_share_executor.h"
#include "db/init_db.h"
#include "figure.h"
#include "fakes/fake_drive.h"
#include "least_paced_time.h"
#include "platform/log_setup.h"
#include "skipping_clock.h"
#include "support/temp_dir.h"

using namespace vextral;
using Steady = std::chrono::steady_clock;

namespace {

double seconds_since(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }
double seconds_of(runtime::Clock::Duration d) { return std::chrono::duration<double>(d).count(); }

// One account on a fake drive whose tasks end at once, and the executors of a
// store of their own under the built-in table.
struct AdsBench {
    AdsBench() {
        db::init_db(dir.path()).value();
        history = run_frame::TaskHistoryDb::create(dir.path(), clock).value();
        drive.add_account(account);
        drive.set_task_running_queries(0);
        batch::ExecutorParts parts{std::make_shared<file_api::FileApiClient>(drive.origin()),
                                   std::make_shared<pacing::LiveBatchConfig>(config),
                                   std::make_shared<pacing::ApiRateLimiter>(config.api_rate_limit, clock), history,
                                   clock, {}};
        clean = std::make_unique<batch::CleanAdsExecutor>(parts);
        share = std::make_unique<batch::BatchShareExecutor>(parts);
    }

    // The least time the table allows the paced requests the drive received, in
    // their order, with `pause` after each share but the last.
    double least_seconds(double pause_seconds = 0) const {
        bench::LeastPacedTime least(config);
        std::size_t shares_left = drive.requests_to("/share/pset").size();
        for (const auto& request : drive.requests()) {
            std::string word = request.path == "/api/list"          ? "file_list"
                               : request.path == "/api/filemanager" ? "filemanager"
                               : request.path == "/share/pset"      ? "share_pset"
                                                                    : "";
            if (word.empty()) continue;  // status queries are not paced
            least.request(word);
            if (word == "share_pset" && --shares_left > 0) least.pause(pause_seconds);
        }
        return least.seconds();
    }

    pacing::BatchConfig config = pacing::BatchConfig::defaults();
    vextral::testing::TempDir dir;
    std::shared_ptr<bench::SkippingClock> clock = std::make_shared<bench::SkippingClock>();
    fakes::FakeAccount account{"bduss-bench", "stoken-bench", 1, "bench", "tok-bench"};
    std::shared_ptr<run_frame::TaskHistoryDb> history;
    fakes::FakeDrive drive;
    std::unique_ptr<batch::CleanAdsExecutor> clean;
    std::unique_ptr<batch::BatchShareExecutor> share;
    std::shared_ptr<platform::EventHub> hub = std::make_shared<platform::EventHub>();
    runtime::CancellationToken token;
};

// ---- 1. cleaning a tree ----------------------------------------------------

bool report_clean(bool short_mode) {
    // Folders of 99 files each, 5 of them matches; the folders count as entries too.
    const int folders = short_mode ? 20 : 100;
    constexpr int kFiles = 99, kAds = 5;
    AdsBench bench;
    for (int f = 0; f < folders; ++f) {
        for (int i = 0; i < kFiles; ++i) {
            auto name = i < kAds ? fmt::format("推广广告{}.txt", i) : fmt::format("第{:02}集.mp4", i);
            bench.drive.add_file(bench.account.uk, fmt::format("/剧集/季{:03}/{}", f, name));
        }
    }
    auto start = bench.clock->now();
    auto done = bench.clean->execute({"main", bench.hub}, "bench-clean", {bench.account.bduss, bench.account.stoken,
                                                                           bench.account.bdstoken},
                                     {{"/剧集"}, {"广告"}, true}, bench.token);
    double elapsed = seconds_of(bench.clock->now() - start);
    if (!done) fmt::print("clean failed: {}\n", done.error().text());
    const auto matches = static_cast<std::size_t>(folders * kAds);
    const auto expected_deletes = batch::chunk_count(matches, bench.config.batch_operations.batch_size);
    const auto deletes = bench.drive.requests_to("/api/filemanager").size();
    const auto listings = bench.drive.requests_to("/api/list").size();
    double least = bench.least_seconds();
    bool gone = bench.drive.children(bench.account.uk, "/剧集/季000").size() == kFiles - kAds;
    fmt::print("1. clean of a tree of {} entries holding {} matches{}, built-in table: {} listings and {} delete "
               "requests (ceil({} / {}) = {}) in {:.3f} s; least the table allows {:.3f} s; ratio {:.4f} "
               "(target <= 1.05): {}\n",
               folders * (kFiles + 1), matches, short_mode ? " (short mode; the full run has 10,000)" : "", listings,
               deletes, matches, bench.config.batch_operations.batch_size, expected_deletes, elapsed, least,
               elapsed / least, elapsed / least <= 1.05 ? "met" : "missed");
    bench::report_ratio("clean-ads of a tree vs the least the pacing table allows", elapsed / least, 1.05);
    return done && deletes == expected_deletes && gone;
}

// ---- 2. the covered-match rule ----------------------------------------------

bool report_covered_matches() {
    constexpr int kMatches = 100'000;
    // In the order a scan finds them: folder after folder, depth first, four
    // levels below the root; one folder in twenty is itself a match, and so
    // covers its files.
    std::vector<batch::CleanAdsMatch> matches;
    matches.reserve(kMatches);
    const auto full = [&] { return matches.size() >= static_cast<std::size_t>(kMatches); };
    for (int category = 0; !full(); ++category) {
        for (int set = 0; set < 20 && !full(); ++set) {
            for (int part = 0; part < 10 && !full(); ++part) {
                bool matched = (set * 10 + part) % 20 == 0;
                auto sub = fmt::format("/资源/分类{:03}/合集{:02}/{}第{:02}部", category, set, matched ? "广告" : "", part);
                if (matched) matches.push_back({sub, true});
                for (int file = 0; file < 10 && !full(); ++file) {
                    matches.push_back({fmt::format("{}/广告{:02}.txt", sub, file), false});
                }
            }
        }
    }
    std::vector<std::string> paths;
    for (const auto& match : matches) paths.push_back(match.path);
    double rule = 1e9, sort = 1e9;
    std::size_t kept = 0;
    for (int round = 0; round < 5; ++round) {
        auto input = matches;
        auto start = Steady::now();
        kept = batch::CleanAdsExecutor::drop_covered_matches(std::move(input)).size();
        rule = std::min(rule, seconds_since(start));
        auto sorted = paths;
        start = Steady::now();
        std::sort(sorted.begin(), sorted.end());
        sort = std::min(sort, seconds_since(start));
    }
    fmt::print("2. drop_covered_matches on {} matches ({} kept): {:.1f} ms; a bare sort of the same paths: {:.1f} ms; "
               "ratio {:.2f} (target <= 3): {}\n",
               kMatches, kept, rule * 1e3, sort * 1e3, rule / sort, rule / sort <= 3 ? "met" : "missed");
    bench::report_ratio("drop_covered_matches vs a bare sort", rule / sort, 3);
    return kept > 0 && kept < matches.size();
}

// ---- 3. a bulk share ---------------------------------------------------------

bool report_share(bool short_mode) {
    const int items = short_mode ? 200 : 1'000;
    AdsBench bench;
    for (int i = 0; i < items; ++i) bench.drive.add_file(bench.account.uk, fmt::format("/分享/文件{:04}.zip", i));
    auto start = bench.clock->now();
    batch::BatchShareRequest request{{"/分享"}, false, false, 7, ""};
    auto done = bench.share->execute({"main", bench.hub}, "bench-share",
                                     {bench.account.bduss, bench.account.stoken, bench.account.bdstoken}, request,
                                     bench.token);
    double elapsed = seconds_of(bench.clock->now() - start);
    if (!done) fmt::print("share failed: {}\n", done.error().text());
    const double pause = bench.config.batch_operations.request_interval / 1000.0;
    double least = bench.least_seconds(pause);
    const auto shares = bench.drive.requests_to("/share/pset").size();
    fmt::print("3. bulk share of {} items{}, built-in table and a {} ms pause: {} share requests in {:.3f} s; least "
               "the share bucket and the pauses allow {:.3f} s; ratio {:.4f} (target <= 1.05): {}\n",
               items, short_mode ? " (short mode; the full run shares 1,000)" : "",
               bench.config.batch_operations.request_interval, shares, elapsed, least, elapsed / least,
               elapsed / least <= 1.05 ? "met" : "missed");
    bench::report_ratio("bulk share vs the least the share bucket and pauses allow", elapsed / least, 1.05);
    return done && shares == static_cast<std::size_t>(items);
}

}  // namespace

int main(int argc, char** argv) {
    bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    // The runs' own lines in the system log would bury the figures.
    logging::Setup quiet;
    quiet.standard_error = false;
    logging::configure(std::move(quiet));
    bool ok = report_clean(short_mode);
    ok = report_covered_matches() && ok;
    ok = report_share(short_mode) && ok;
    return ok ? 0 : 1;
}
