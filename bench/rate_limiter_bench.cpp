// Limiter overhead per request against an uncontended mutex pair, and pacing
// accuracy on virtual time against the token bucket's ideal.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "pacing/rate_limiter.h"
#include "figure.h"

using vextral::pacing::ApiRateLimitConfig;
using vextral::pacing::ApiRateLimiter;
using vextral::pacing::BatchConfig;
using vextral::pacing::RateLimitKey;
using vextral::runtime::CancellationToken;
using vextral::runtime::FakeClock;

namespace {

// Handed to each limiter as its log function: it drops what it is given, so log output is neither
// timed nor mixed into the figures.
void quiet(vextral::logging::Level, std::string_view) {}

// Rates so high that no call ever waits: what is left is the limiter's own cost.
ApiRateLimitConfig open_table() {
    ApiRateLimitConfig table;
    table.default_entry = {"", "", 1e15, 1e15, 64};
    return table;
}

// Built on the first call, which the language makes safe when 64 threads arrive together. Both
// 64-thread benchmarks use this one limiter, so their threads contend for the same state, and that
// state carries over from one to the other.
ApiRateLimiter& shared_limiter() {
    static ApiRateLimiter limiter(open_table(), vextral::runtime::system_clock(), quiet);
    return limiter;
}

// Account ids run from baidu:100000 to baidu:100999, all with one API word. The list is built
// once, so later calls inside a timed loop pay for a lookup and not for formatting.
const std::vector<RateLimitKey>& keys() {
    static const auto all = [] {
        std::vector<RateLimitKey> list;
        for (int i = 0; i < 1000; ++i) list.push_back({fmt::format("baidu:{}", 100000 + i), "file_list"});
        return list;
    }();
    return all;
}

void BM_MutexLockUnlock(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_MutexLockUnlock);

// One thread with a limiter of its own; key and token are made before the loop, so an iteration
// holds just the pair of calls that a request costs.
void BM_AcquireReportUncontended(benchmark::State& state) {
    ApiRateLimiter limiter(open_table(), vextral::runtime::system_clock(), quiet);
    CancellationToken token;
    const RateLimitKey key{"baidu:1", "file_list"};
    for (auto _ : state) {
        auto permit = limiter.acquire(key, token);
        limiter.report_success(key);
        benchmark::DoNotOptimize(permit);
    }
}
BENCHMARK(BM_AcquireReportUncontended);

void BM_AcquireReport64ThreadsOneKey(benchmark::State& state) {
    CancellationToken token;
    const auto& key = keys()[0];
    for (auto _ : state) {
        auto permit = shared_limiter().acquire(key, token);
        shared_limiter().report_success(key);
        benchmark::DoNotOptimize(permit);
    }
}
// Real time, because the CPU time of 64 threads would leave out what they spend blocked on each
// other.
BENCHMARK(BM_AcquireReport64ThreadsOneKey)->Threads(64)->UseRealTime();

void BM_AcquireReport64Threads1000Keys(benchmark::State& state) {
    CancellationToken token;
    // Threads start 15 keys apart, from 0 for the first to 945 for the last, so they begin on
    // different keys and then walk the list, wrapping at its end.
    std::size_t next = static_cast<std::size_t>(state.thread_index()) * 15;
    for (auto _ : state) {
        const auto& key = keys()[next++ % keys().size()];
        auto permit = shared_limiter().acquire(key, token);
        shared_limiter().report_success(key);
        benchmark::DoNotOptimize(permit);
    }
}
BENCHMARK(BM_AcquireReport64Threads1000Keys)->Threads(64)->UseRealTime();

// Keeps each benchmark's time per call (all threads' calls over the wall time).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // A name reported again overwrites its earlier value. The time is in the run's own unit,
        // nanoseconds here since no benchmark in this program sets another.
        for (const auto& run : runs) ns_per_call[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> ns_per_call;
};

// 1,000 requests from `callers` threads on one key; the bucket starts full, so
// the ideal is (requests - capacity) / rate.
double pacing_ratio(double rate, double capacity, int callers) {
    auto clock = std::make_shared<FakeClock>(1'700'000'000, true);
    ApiRateLimitConfig table;
    table.default_entry = {"", "", rate, capacity, 1};
    ApiRateLimiter limiter(table, clock, quiet);
    constexpr int kRequests = 1000;
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c) {
        threads.emplace_back([&, c] {
            CancellationToken token;
            // Caller c takes requests c, c + callers and so on: four callers make 250 each, and
            // together the callers make exactly 1,000.
            for (int i = c; i < kRequests; i += callers) auto permit = limiter.acquire({"baidu:1", "file_list"}, token);
        });
    }
    for (auto& thread : threads) thread.join();
    // Read after the joins, so the last wait is included. No start time is subtracted: the clock's
    // now() counts as elapsed time from its epoch.
    double elapsed = std::chrono::duration<double>(clock->now().time_since_epoch()).count();
    return elapsed / ((kRequests - capacity) / rate);
}

void report_pacing_accuracy() {
    auto builtin = BatchConfig::defaults().api_rate_limit;
    // A set, so that a rate and capacity shared by several API words is measured once.
    std::set<std::pair<double, double>> settings{{builtin.default_entry.rate, builtin.default_entry.capacity}};
    for (const auto& [word, entry] : builtin.paths) settings.insert({entry.rate, entry.capacity});
    bool all_within = true;
    double worst = 0;
    fmt::print("\npacing accuracy, 1000 requests on virtual time (elapsed / token-bucket ideal):\n");
    for (const auto& [rate, capacity] : settings) {
        for (int callers : {1, 4}) {
            double ratio = pacing_ratio(rate, capacity, callers);
            bool within = std::abs(ratio - 1.0) <= 0.01;
            all_within = all_within && within;
            worst = std::max(worst, std::abs(ratio - 1.0));
            fmt::print("  rate {:<4} capacity {:<3} callers {}: {:.6f}{}\n", rate, capacity, callers, ratio,
                       within ? "" : "  OUTSIDE 1%");
        }
    }
    vextral::bench::report_figure("pacing accuracy, worst built-in rate's distance from the ideal", "<= 1%",
                                  fmt::format("{:.4f}%", worst * 100), all_within);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& ns = reporter.ns_per_call;
    auto mutex = ns.find("BM_MutexLockUnlock");
    // A --benchmark_filter can leave the mutex run out; without that baseline the comparison is
    // skipped, while the pacing figure is still reported.
    if (mutex != ns.end() && mutex->second > 0) {
        fmt::print("\nlimiter acquire+report per call against an uncontended mutex lock/unlock pair ({:.1f} ns):\n",
                   mutex->second);
        for (const auto& [name, value] : ns) {
            if (name != mutex->first) fmt::print("  {:<55} {:>9.1f} ns  {:>7.1f}x\n", name, value, value / mutex->second);
        }
    }
    // The figure goes to the table of targets; a miss is listed there, never a failure.
    report_pacing_accuracy();
    return 0;
}
