// Drive client figures, each a ratio within one run:
//   1. reading a 1,000-entry listing into FileItem records against a bare
//      nlohmann::json::parse of the same body (target at most 3x);
//   2. 100 sequential requests on one client open one connection at the fake;
//   3. 100 concurrent requests against a fake answering after 200 ms complete
//      within 1.5x that latency; printed beside the same burst over bare
//      sockets, which shows what the fake and the machine cost by themselves.
// "--short" runs fewer parse rounds (the test suite's mode).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>
#include <latch>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_drive.h"
#include "file_api/file_api_client.h"
#include "figure.h"

using namespace vextral;
using Clock = std::chrono::steady_clock;

namespace {

// Builds the compact JSON text of a listing with `entries` rows. Every tenth row, starting at 0,
// is a folder, so 1,000 entries give 100 folders and 900 files. Names, ids, sizes and times vary
// with the index, and the names mix multi-byte UTF-8 with ASCII.
std::string listing_body(int entries) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < entries; ++i) {
        // The LL suffix keeps the sum in 64 bits, as this id does not fit in 32.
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
    // A braced list whose items are all pairs starting with a string becomes a JSON object; `list`
    // stays an array because it was made as one.
    return nlohmann::json{{"errno", 0}, {"guid_info", ""}, {"list", list}, {"request_id", 1}, {"guid", 0}}.dump();
}

// Mean wall time of one call of `fn`, in seconds: 300 rounds taking 1.5 s give 0.005. `rounds`
// must be above zero, since it is the divisor.
template <typename Fn>
double seconds_per_round(int rounds, Fn&& fn) {
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) fn();
    return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}


// The start is kept beside the duration so that arrival_spread can express the fake's receive
// times relative to the same moment.
struct Burst {
    Clock::time_point start;
    double seconds;
};

// Runs `call` on `count` threads made first and released together, so that the
// figure is the concurrency of the calls, not the cost of starting threads.
template <typename Fn>
Burst burst(int count, Fn&& call) {
    // One place more than there are callers: for 100 calls the latch counts 101, and the last
    // place belongs to this thread, so no call can begin before it arrives.
    std::latch ready(count + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&] {
            ready.arrive_and_wait();
            call();
        });
    }
    // Read before this thread arrives at the latch; read afterwards, a call could already be
    // running and its arrival could come out negative.
    auto start = Clock::now();
    ready.arrive_and_wait();
    // The joins make the duration that of the slowest call, and they keep `ready` and `call` alive
    // while the threads hold references to them.
    for (auto& thread : threads) thread.join();
    return {start, std::chrono::duration<double>(Clock::now() - start).count()};
}

// One GET over a bare socket: the baseline the client is measured against.
void raw_get(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // "Connection: close" asks the server to end the connection after its answer. The read
        // loop below stops only at end of stream or an error, so a kept-alive connection would
        // leave it waiting.
        std::string request = "GET /api/list HTTP/1.1\r\nHost: x\r\nCookie: BDUSS=b; STOKEN=s\r\nConnection: close\r\n\r\n";
        if (write(fd, request.data(), request.size()) > 0) {
            char buffer[4096];
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
        }
    }
    close(fd);
}

// Milliseconds from `start` to the earliest and the latest request the fake recorded. A wide gap
// means that requests went out late rather than were answered late.
std::pair<double, double> arrival_spread(const fakes::FakeDrive& drive, Clock::time_point start) {
    auto records = drive.requests();
    // Without records both iterators would be the end and could not be dereferenced.
    if (records.empty()) return {0, 0};
    // Compares the receive times themselves, so the order of the records does not matter.
    auto [first, last] = std::minmax_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.received_at < b.received_at;
    });
    auto ms = [&](auto at) { return std::chrono::duration<double, std::milli>(at - start).count(); };
    return {ms(first->received_at), ms(last->received_at)};
}

}  // namespace

// Only failed requests and a wrong connection count add to `failures` and so to the exit status;
// the time ratios are just reported.
int main(int argc, char** argv) {
    bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    int rounds = short_mode ? 30 : 300;
    int failures = 0;

    auto body = listing_body(1000);
    auto read = seconds_per_round(rounds, [&] {
        // Both timings read the same text, so the ratio shows what building the records costs over
        // parsing alone. DoNotOptimize keeps the compiler from dropping a result nobody uses.
        auto records = common::parse_drive_answer<file_api::FileListResponse>(body);
        benchmark::DoNotOptimize(records);
    });
    auto bare = seconds_per_round(rounds, [&] {
        auto json = nlohmann::json::parse(body);
        benchmark::DoNotOptimize(json);
    });
    fmt::print("listing read: {:.3f} ms, bare parse: {:.3f} ms, ratio {:.2f}x (target <= 3x), body {} bytes\n",
               read * 1e3, bare * 1e3, read / bare, body.size());
    bench::report_ratio("drive listing read vs a bare JSON parse", read / bare, 3);

    {
        fakes::FakeDrive drive;
        drive.add_account({"b", "s", 1, "u"});
        for (int i = 0; i < 20; ++i) drive.add_file(1, fmt::format("/d/f{}", i));
        // One client serves all 100 requests, as the figure is about its reuse of a connection.
        // Being declared after the fake, it is destroyed first.
        file_api::FileApiClient client(drive.origin());
        for (int i = 0; i < 100; ++i) {
            if (!client.list_files({"b", "s"}, {.dir = "/d"})) ++failures;
        }
        auto connections = drive.connection_count();
        fmt::print("100 sequential requests: {} connection(s) at the fake (target 1)\n", connections);
        bench::report_figure("connections for 100 sequential drive requests", "1", fmt::format("{}", connections),
                             connections == 1);
        if (connections != 1) ++failures;
    }

    {
        fakes::FakeDrive drive(128);
        drive.add_account({"b", "s", 1, "u"});
        drive.set_answer_delay(std::chrono::milliseconds(200));
        file_api::FileApiClient client(drive.origin());
        // Atomic because the 100 threads share it; it is added to `failures` once the burst has
        // joined them.
        std::atomic<int> failed{0};
        auto elapsed = burst(100, [&] {
            if (!client.list_files({"b", "s"}, {.dir = "/"})) ++failed;
        });
        // Must come before clear_requests, which drops the records it reads.
        auto [first, last] = arrival_spread(drive, elapsed.start);
        drive.clear_requests();
        // Same fake, same delay and same number of threads as the client's burst, so the two
        // durations can be compared directly.
        auto raw = burst(100, [&] { raw_get(drive.port()); });
        fmt::print(
            "100 concurrent requests at 200 ms latency: {:.0f} ms, {:.2f}x the latency (target <= 1.5x), {} failed;\n"
            "  the fake received them {:.0f} to {:.0f} ms after the start; the same burst over bare sockets: "
            "{:.0f} ms (client / bare {:.2f}x)\n",
            elapsed.seconds * 1e3, elapsed.seconds / 0.2, failed.load(), first, last, raw.seconds * 1e3,
            elapsed.seconds / raw.seconds);
        // 0.2 is the fake's 200 ms delay in seconds: a burst of 0.26 s gives 1.3x, and the 1.5x
        // target is 300 ms.
        bench::report_ratio("100 concurrent drive requests vs one request's latency", elapsed.seconds / 0.2, 1.5);
        failures += failed.load();
    }
    return failures == 0 ? 0 : 1;
}
