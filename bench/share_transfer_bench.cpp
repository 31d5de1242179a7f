// Share-link transfer figures, each against the least time the pacing table
// allows for the requests the run actually sent (in their order, each key's
// bucket starting full), under the built-in table:
//  1. 5,000 files in ten sub-folders of one shared folder, saved past a file
//     limit of 500 per transfer (target within 5%), with the transfer count;
//  2. a smart link of 20 links into 2 accounts (target within 5%).
// "--short" (the test suite's mode) runs on a clock that jumps over each wait;
// the full run waits on the real clock. Exits 1 when a run fails.

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "batch/smart_link/smart_link_executor.h"
#include "batch/transfer/transfer_executor.h"
#include "db/init_db.h"
#include "fakes/fake_drive.h"
#include "least_paced_time.h"
#include "figure.h"
#include "platform/log_setup.h"
#include "skipping_clock.h"
#include "support/temp_dir.h"

using namespace vextral;

namespace {

using bench::SkippingClock;

using Key = std::pair<std::string, std::string>;  // account id, API word

// Replays the sent requests, in order, into a fresh LeastPacedTime. Key holds the account first,
// while request() takes the API word first, so the pair is swapped on the way in.
double least_seconds(const pacing::BatchConfig& config, const std::vector<Key>& keys) {
    bench::LeastPacedTime least(config);
    for (const auto& [account, word] : keys) least.request(word, account);
    return least.seconds();
}

std::string account_of(const fakes::RecordedRequest& request) {
    // The account is read back from the BDUSS cookie. The semicolon in the pattern keeps a longer
    // value that merely starts with bduss-b from matching. A request without that cookie counts as
    // baidu:1.
    auto cookie = request.header("Cookie");
    return cookie.find("BDUSS=bduss-b;") != std::string::npos ? "baidu:2" : "baidu:1";
}

// The paced requests the fake drive saw, as keys in the order sent.
std::vector<Key> paced_keys(const fakes::FakeDrive& drive) {
    static const std::map<std::string, std::string> words = {{"/share/verify", "share_verify"},
                                                             {"/api/list", "file_list"},
                                                             {"/share/transfer", "share_transfer"},
                                                             {"/api/create", "create_folder"},
                                                             {"/share/pset", "share_pset"},
                                                             {"/share/list", "share_list"}};
    std::vector<Key> keys;
    for (const auto& request : drive.requests()) {
        auto account = account_of(request);
        auto word = words.find(request.path);
        // A path outside the table adds nothing to the least time, though it still counts in the
        // request total that report_smart_link prints.
        if (word == words.end()) continue;
        keys.push_back({account, word->second});
    }
    return keys;
}

// One complete setup per figure, so no bucket level, history row or recorded request passes from
// one report to the next. Members are destroyed in reverse order of declaration: the executors go
// before the drive, and the drive and history before the temporary directory.
struct Bench {
    // The parameter hides the member of the same name and is empty after the move, so the body has
    // to write this->clock.
    explicit Bench(std::shared_ptr<runtime::Clock> clock) : clock(std::move(clock)) {
        db::init_db(dir.path()).value();
        history = run_frame::TaskHistoryDb::create(dir.path(), this->clock).value();
        // User 456 owns the shares; users 1 and 2 receive them. Their credentials must match what
        // account(n) builds.
        drive.add_account({"bduss-s", "stoken-s", 456, "sharer", "tok-s"});
        drive.add_account({"bduss-a", "stoken-a", 1, "alice", "tok-a"});
        drive.add_account({"bduss-b", "stoken-b", 2, "bob", "tok-b"});
        drive.set_task_running_queries(0);
        limiter = std::make_shared<pacing::ApiRateLimiter>(config.api_rate_limit, this->clock);
        // The limiter, the live configuration and the later least_seconds call all take the same
        // config, so the run and its lower bound rest on one pacing table.
        live->replace(config);
        transfer = std::make_shared<batch::BaiduTransferExecutor>(batch::BaiduTransferExecutor::Parts{
            std::make_shared<file_api::FileApiClient>(drive.origin()), live, limiter, history, this->clock, {}});
        // The smart-link executor works through the transfer executor and so shares its limiter
        // and history.
        smart = std::make_shared<batch::SmartLinkExecutor>(transfer);
    }

    // Builds the target for user n: 1 gives the letter a, hence bduss-a and alice; 2 gives b and
    // bob. Only these two are registered with the drive, so n must be 1 or 2.
    static batch::BaiduTransferTargetAccount account(int n) {
        std::string letter(1, static_cast<char>('a' + n - 1));
        return {{"bduss-" + letter, "stoken-" + letter, "tok-" + letter, n}, n == 1 ? "alice" : "bob", "/"};
    }

    pacing::BatchConfig config = pacing::BatchConfig::defaults();
    std::shared_ptr<runtime::Clock> clock;
    vextral::testing::TempDir dir;
    std::shared_ptr<run_frame::TaskHistoryDb> history;
    fakes::FakeDrive drive;
    std::shared_ptr<pacing::LiveBatchConfig> live = std::make_shared<pacing::LiveBatchConfig>();
    std::shared_ptr<pacing::ApiRateLimiter> limiter;
    std::shared_ptr<batch::BaiduTransferExecutor> transfer;
    std::shared_ptr<batch::SmartLinkExecutor> smart;
    std::shared_ptr<platform::EventHub> hub = std::make_shared<platform::EventHub>();
    runtime::CancellationToken token;
};

std::shared_ptr<runtime::Clock> bench_clock(bool short_mode) {
    if (short_mode) return std::make_shared<SkippingClock>();
    return runtime::system_clock();
}

// The start must come from the same clock. On a SkippingClock the difference includes the length
// of the waits it jumped over.
double seconds_since(const runtime::Clock& clock, runtime::Clock::TimePoint start) {
    return std::chrono::duration<double>(clock.now() - start).count();
}

// The result depends on the transfer succeeding and on all 5,000 files arriving; a missed ratio is
// printed but does not fail the run.
bool report_split(bool short_mode) {
    Bench bench(bench_clock(short_mode));
    // Folder 3, file 7 becomes /pub/R/D3/f007.bin. Each sub-folder holds exactly as many files as
    // the limit set below, while the shared folder R holds ten times that.
    for (int d = 0; d < 10; ++d) {
        for (int f = 0; f < 500; ++f) bench.drive.add_file(456, fmt::format("/pub/R/D{}/f{:03}.bin", d, f));
    }
    bench.drive.add_share({"1split", "", 456, {"/pub/R"}, "大合集"});
    bench.drive.set_transfer_limit({500});
    // Read after the drive is filled, so the setup is not timed.
    auto start = bench.clock->now();
    auto done = bench.transfer->execute({"main", bench.hub}, "split", {{"1split", "", "r"}}, {Bench::account(1)}, bench.token);
    double elapsed = seconds_since(*bench.clock, start);
    double least = least_seconds(bench.config, paced_keys(bench.drive));
    auto transfers = bench.drive.requests_to("/share/transfer").size();
    auto saved = 0;
    // The target is the root folder and R keeps its name, so the files are looked for in /R/D0 to
    // /R/D9 of user 1. A file saved elsewhere is not counted.
    for (int d = 0; d < 10; ++d) saved += static_cast<int>(bench.drive.children(1, fmt::format("/R/D{}", d)).size());
    fmt::print("1. 5,000 nested files past a limit of 500 ({}): {} transfers, {} files saved, {:.3f} s; least the table "
               "allows {:.3f} s; ratio {:.3f} (target <= 1.05): {}\n",
               short_mode ? "short mode: real clock jumping over the waits" : "real clock", transfers, saved, elapsed,
               least, elapsed / least, elapsed / least <= 1.05 ? "met" : "missed");
    bench::report_ratio("split share transfer of 5,000 files vs the least the pacing table allows", elapsed / least,
                        1.05);
    return done && saved == 5000;
}

bool report_smart_link(bool short_mode) {
    Bench bench(bench_clock(short_mode));
    std::vector<batch::BaiduShareLink> links;
    for (int i = 0; i < 20; ++i) {
        // Every link shares a folder of its own with one file: for i = 4, link 1link04 points to
        // /pub/s04.
        bench.drive.add_file(456, fmt::format("/pub/s{:02}/file.bin", i));
        auto surl = fmt::format("1link{:02}", i);
        bench.drive.add_share({surl, "", 456, {fmt::format("/pub/s{:02}", i)}, "单个"});
        links.push_back({surl, "", "r"});
    }
    batch::SmartLinkConfig config{"文案", links, {Bench::account(1), Bench::account(2)}, "ab12", 7};
    auto start = bench.clock->now();
    auto result = bench.smart->execute({"main", bench.hub}, "smart", config, bench.token);
    double elapsed = seconds_since(*bench.clock, start);
    double least = least_seconds(bench.config, paced_keys(bench.drive));
    int shared = 0;
    if (result) {
        for (const auto& account : result->account_results) {
            // The comparison adds 1 for a mapping that succeeded and 0 for another. If the whole
            // run failed, the count stays 0.
            for (const auto& mapping : account.link_mappings) shared += mapping.status == "success";
        }
    }
    fmt::print("2. smart link of 20 links into 2 accounts ({}): {} shared again, {} requests, {:.3f} s; least the table "
               "allows {:.3f} s; ratio {:.3f} (target <= 1.05): {}\n",
               short_mode ? "short mode" : "real clock", shared, bench.drive.requests().size(), elapsed, least,
               elapsed / least, elapsed / least <= 1.05 ? "met" : "missed");
    bench::report_ratio("smart link of 20 links vs the least the pacing table allows", elapsed / least, 1.05);
    // 20 links into 2 accounts must give 40 successful mappings.
    return result && shared == 40;
}

}  // namespace

int main(int argc, char** argv) {
    bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    logging::Setup quiet;
    quiet.standard_output = false;
    quiet.standard_error = false;
    logging::configure(std::move(quiet));
    bool ok = report_split(short_mode);
    // The call stands left of && so that the second figure is measured even when the first run
    // failed.
    ok = report_smart_link(short_mode) && ok;
    return ok ? 0 : 1;
}
