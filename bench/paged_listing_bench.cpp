// The one paged listing of the drive conversation (paced, retried, guarded
// against repeated and endless pages) against a bare loop of the same paged
// requests on the fake drive, which keeps every entry as the listing does:
// the guards and the pacing must cost at most 1.1x. The pacing table is fast
// enough that no permit waits, so the figure is what the listing itself adds.
// "--short" reads a smaller folder.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "drive_run/drive_conversation.h"
#include "drive_run/listing.h"
#include "fakes/fake_drive.h"
#include "figure.h"
#include "file_api/file_api_client.h"
#include "pacing/batch_config.h"
#include "pacing/rate_limiter.h"
#include "runtime/clock.h"

using namespace vextral;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int32_t kPageSize = 100;
constexpr drive_run::CallSite kList{.label = "列出目录", .api_key = "file_list"};

template <typename Fn>
double seconds_of(Fn&& fn) {
    auto start = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    const int files = short_mode ? 3'000 : 20'000;
    fakes::FakeDrive drive;
    drive.add_account({"b", "s", 1, "user", "tok"});
    for (int i = 0; i < files; ++i) drive.add_file(1, fmt::format("/big/f{:05}.txt", i));
    file_api::FileApiClient client(drive.origin());

    auto config = pacing::BatchConfig::defaults();
    for (auto& [word, entry] : config.api_rate_limit.paths) entry = {entry.name, entry.group, 1e6, 1e6, 1};
    auto clock = std::make_shared<runtime::SystemClock>();
    pacing::ApiRateLimiter limiter(config.api_rate_limit, clock);
    drive_run::DriveConversation drive_conversation(
        {.limiter = limiter, .client = client, .clock = *clock, .token = {}, .account_id = "baidu:1", .account = {"b", "s", "tok"}});

    std::size_t bare_entries = 0;
    std::size_t listed_entries = 0;
    // The bare loop ends with what the listing answers, every entry in one
    // vector: a loop that dropped each page would leave out the work of
    // keeping the folder, which any caller of a whole listing pays.
    auto bare = [&] {
        std::vector<file_api::FileItem> all;
        for (std::int32_t page = 1;; ++page) {
            auto answer = client.list_files({"b", "s"}, {.dir = "/big", .page = page, .num = kPageSize});
            if (!answer) throw std::runtime_error(answer.error().message);
            all.insert(all.end(), std::make_move_iterator(answer->list.begin()),
                       std::make_move_iterator(answer->list.end()));
            if (!answer->page_full) break;
        }
        bare_entries = all.size();
    };
    auto listed = [&] {
        auto all = drive_run::list_folder(drive_conversation, kList, "/big", kPageSize);
        if (!all) throw std::runtime_error(all.error().message);
        listed_entries = all->size();
    };
    const int rounds = short_mode ? 3 : 5;
    bare();  // warms the connection
    // Taken in turns, so that a busy moment of the machine weighs on both.
    double bare_seconds = 1e9, listed_seconds = 1e9;
    for (int i = 0; i < rounds; ++i) {
        bare_seconds = std::min(bare_seconds, seconds_of(bare));
        listed_seconds = std::min(listed_seconds, seconds_of(listed));
    }
    if (bare_entries != listed_entries) {
        fmt::print("the listing read {} entries, the bare loop {}\n", listed_entries, bare_entries);
        return 1;
    }
    double ratio = listed_seconds / bare_seconds;
    fmt::print("paged listing of {} entries in {} pages{}: {:.3f} s against a bare loop {:.3f} s; ratio {:.3f} "
               "(target <= 1.1) {}\n",
               listed_entries, (files + kPageSize - 1) / kPageSize, short_mode ? " (short mode)" : "", listed_seconds,
               bare_seconds, ratio, ratio <= 1.1 ? "met" : "missed");
    bench::report_ratio("one paged listing vs a bare loop of the same pages", ratio, 1.1);
    return 0;
}
