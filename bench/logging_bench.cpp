// Cost of one log line through the facade (format, lock, file target) against
// writing the same bytes to a file with a bare write(): the ratio is what counts.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/log_setup.h"
#include "platform/logging.h"

namespace {

// The process id and the thread index in the name keep concurrent runs and threads apart; removing
// the folder is left to the caller.
std::filesystem::path bench_folder(int thread) {
    auto folder = std::filesystem::temp_directory_path() /
                  ("vextral-log-bench-" + std::to_string(::getpid()) + "-" + std::to_string(thread));
    std::filesystem::create_directories(folder);
    return folder;
}

// Google Benchmark runs this body once in each thread, so with four threads each one appends to
// its own file in its own folder, while BM_LogLine sends its threads through one shared setup.
void BM_RawWrite(benchmark::State& state) {
    auto folder = bench_folder(state.thread_index());
    int fd = ::open((folder / "raw.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC, 0600);
    const std::string line = "[2026-12-15][22:13:20][vextral::commands::settings][INFO] 使用默认数据目录: \"/home/u/.local/share/vextral\"\n";
    for (auto _ : state) benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    ::close(fd);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_RawWrite)->Threads(1)->Threads(4);

void BM_LogLine(benchmark::State& state) {
    static std::filesystem::path folder;
    // Thread 0 alone sets up and tears down the shared logging. The benchmark loop begins and ends
    // at a barrier for its threads, so none of them logs before the setup is in place or after it
    // is replaced.
    if (state.thread_index() == 0) {
        folder = bench_folder(0);
        vextral::logging::Setup setup;
        setup.standard_error = false;
        setup.files = {{folder, "vextral"}};
        vextral::logging::configure(std::move(setup));
    }
    for (auto _ : state) {
        vextral::logging::info("vextral::commands::settings", "使用默认数据目录: {}", "\"/home/u/.local/share/vextral\"");
    }
    if (state.thread_index() == 0) {
        vextral::logging::configure({});
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}
BENCHMARK(BM_LogLine)->Threads(1)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
