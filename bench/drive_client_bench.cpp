// Drive client figures, each a ratio within one run:
//   1. reading a 1,000-entry listing into FileItem records against a bare
//      nlohmann::json::parse of the same body (target at most 3x);
//   2. 100 sequential requests on one client open one connection at the fake;
//   3. 100 concurrent requests against a fake answering after 200 ms complete
//      within 1.5x that latency.
// "--short" runs fewer parse rounds (the test suite's mode).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <latch>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_drive.h"
#include "file_api/file_api_client.h"

using namespace vextral;
using Clock = std::chrono::steady_clock;

namespace {

std::string listing_body(int entries) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < entries; ++i) {
        list.push_back({{"fs_id", 400000000000LL + i},
                        {"server_filename", fmt::format("文件 {:04}.mp4", i)},
                        {"isdir", i % 10 == 0 ? 1 : 0},
                        {"size", 123456789LL + i},
                        {"path", fmt::format("/我的资源/视频/文件 {:04}.mp4", i)},
                        {"server_mtime", 1700000000 + i},
                        {"server_ctime", 1700000000 + i},
                        {"local_mtime", 1700000000 + i},
                        {"md5", "d41d8cd98f00b204e9800998ecf8427e"},
                        {"category", 1},
                        {"unlist", 0},
                        {"share", 0},
                        {"thumbs", {{"url1", "https://thumb.example/1"}, {"url2", "https://thumb.example/2"}}}});
    }
    return nlohmann::json{{"errno", 0}, {"guid_info", ""}, {"list", list}, {"request_id", 1}, {"guid", 0}}.dump();
}

template <typename Fn>
double seconds_per_round(int rounds, Fn&& fn) {
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) fn();
    return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
    bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    int rounds = short_mode ? 30 : 300;
    int failures = 0;

    auto body = listing_body(1000);
    auto read = seconds_per_round(rounds, [&] {
        auto records = file_api::parse_json_as<file_api::FileListResponse>(body);
        benchmark::DoNotOptimize(records);
    });
    auto bare = seconds_per_round(rounds, [&] {
        auto json = nlohmann::json::parse(body);
        benchmark::DoNotOptimize(json);
    });
    fmt::print("listing read: {:.3f} ms, bare parse: {:.3f} ms, ratio {:.2f}x (target <= 3x), body {} bytes\n",
               read * 1e3, bare * 1e3, read / bare, body.size());

    {
        fakes::FakeDrive drive;
        drive.add_account({"b", "s", 1, "u"});
        for (int i = 0; i < 20; ++i) drive.add_file(1, fmt::format("/d/f{}", i));
        file_api::FileApiClient client(drive.origin());
        for (int i = 0; i < 100; ++i) {
            if (!client.list_files("b", "s", "/d")) ++failures;
        }
        auto connections = drive.connection_count();
        fmt::print("100 sequential requests: {} connection(s) at the fake (target 1)\n", connections);
        if (connections != 1) ++failures;
    }

    {
        fakes::FakeDrive drive(128);
        drive.add_account({"b", "s", 1, "u"});
        drive.set_answer_delay(std::chrono::milliseconds(200));
        file_api::FileApiClient client(drive.origin());
        std::atomic<int> failed{0};
        // The threads are made first and released together, so that the figure
        // is the client's concurrency, not the cost of starting threads.
        std::latch ready(101);
        std::vector<std::thread> threads;
        for (int i = 0; i < 100; ++i) {
            threads.emplace_back([&] {
                ready.arrive_and_wait();
                if (!client.list_files("b", "s", "/")) ++failed;
            });
        }
        auto start = Clock::now();
        ready.arrive_and_wait();
        for (auto& thread : threads) thread.join();
        auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        auto records = drive.requests();
        auto [first, last] = std::minmax_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
            return a.received_at < b.received_at;
        });
        if (!records.empty()) {
            fmt::print("  the fake received them from {:.0f} to {:.0f} ms after the start\n",
                       std::chrono::duration<double, std::milli>(first->received_at - start).count(),
                       std::chrono::duration<double, std::milli>(last->received_at - start).count());
        }
        fmt::print("100 concurrent requests at 200 ms latency: {:.0f} ms, {:.2f}x the latency (target <= 1.5x), {} failed\n",
                   elapsed * 1e3, elapsed / 0.2, failed.load());
        failures += failed.load();
    }
    return failures == 0 ? 0 : 1;
}
