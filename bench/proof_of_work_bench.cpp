// The proof-of-work search against a plain loop that formats and hashes the
// whole text for every counter: the ratio shows what the copied prefix context
// saves, and the counters per second set how high the difficulty cap may go.

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "maker/proof_of_work.h"

namespace {
using vextral::maker::PowChallenge;

// Difficulty 20 on this challenge passes at a known counter; both loops run
// exactly that many counters.
void BM_SolvePow(benchmark::State& state) {
    PowChallenge challenge{"abc", "xyz", static_cast<std::uint32_t>(state.range(0))};
    std::uint64_t counters = 0;
    for (auto _ : state) {
        auto answer = vextral::maker::solve_pow_challenge(challenge);
        counters = std::stoull(answer.value(), nullptr, 16) + 1;
        benchmark::DoNotOptimize(answer);
    }
    state.counters["counters"] = static_cast<double>(counters);
    state.counters["counters_per_s"] =
        benchmark::Counter(static_cast<double>(counters), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SolvePow)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_NaiveHashLoop(benchmark::State& state) {
    const std::uint64_t counters = static_cast<std::uint64_t>(state.range(0));
    unsigned char digest[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        for (std::uint64_t n = 0; n < counters; ++n) {
            auto text = fmt::format("abc:xyz:{:016x}", n);
            unsigned int size = 0;
            EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
            benchmark::DoNotOptimize(digest);
        }
    }
    state.counters["counters_per_s"] =
        benchmark::Counter(static_cast<double>(counters), benchmark::Counter::kIsIterationInvariantRate);
}
// 18977 counters: the difficulty-16 answer of the challenge above.
BENCHMARK(BM_NaiveHashLoop)->Arg(18977)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
