// Bridge figures, each measured against a baseline in the same run:
//  1. round trip of a synchronous command through the bridge against a bare
//     handler of the same HTTP library (p50, p99, ratio of the p50s);
//  2. 200 asynchronous commands at once while 50 background tasks sleep in
//     cancellable waits, against the same burst on the bare handler: every
//     command must answer;
//  3. start-up of the built program to its first answered command, and its
//     resident memory at idle;
//  4. the built program under hostile load: get_db_path (and stop_batch_task)
//     p99 while 100 connections send their heads slowly and 70 drive calls
//     wait on a drive that never answers, against the p99 of an idle twin
//     called in turn with it (so both see the same machine load);
//  5. stop_batch_task p99 while 300 drive calls wait on that drive (more than
//     may go out at once), against the idle twin's p99 in the same way;
//  6. its resident memory after 50 calls with 10 MB arguments, against idle;
//  7. its peak resident memory while 24 connections without a session offer
//     63 MB bodies, against idle;
//  8. its resident memory while 10,000 connections from 40 loopback
//     addresses have each sent half a head, and 5 s after they closed,
//     against idle, with the page's calls answered meanwhile.
// Usage: bridge_bench [--calls N] [--binary PATH]. Exits 1 when a command
// does not answer; times are reported, never asserted.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>

#include <fmt/format.h>
#include <httplib.h>

#include "services/data_folder.h"
#include "app/dispatcher.h"
#include "app/registry.h"
#include "platform/bridge.h"
#include "platform/folders.h"
#include "runtime/background_task.h"
#include "runtime/cancellation_token.h"
#include "support/child_process.h"
#include "support/program_under_test.h"
#include "support/raw_http.h"
#include "support/stalled_server.h"
#include "support/temp_dir.h"
#include "figure.h"

using namespace vextral;
using Clock = std::chrono::steady_clock;

namespace {
struct Figures {
    double p50_us;
    double p99_us;
};

Figures percentiles(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))]; };
    return {at(0.50), at(0.99)};
}

double micros_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Sequential calls over one kept-alive connection; false when one failed.
bool time_calls(httplib::Client& client, const httplib::Headers& headers, const std::string& path, int calls,
                std::vector<double>& samples) {
    for (int i = 0; i < calls; ++i) {
        auto start = Clock::now();
        auto res = client.Post(path, headers, "{}", "application/json");
        if (!res || res->status != 200) return false;
        samples.push_back(micros_since(start));
    }
    return true;
}

httplib::Headers session_for(const platform::Bridge& bridge) {
    auto address = bridge.start_address();
    httplib::Client client("127.0.0.1", bridge.port());
    return testing::session_of_swap(client, client.Get(address.substr(address.find("/?token="))));
}

struct InProcessBridge {
    InProcessBridge() {
        table = {
            {"get_db_path", services::CommandKind::Synchronous,
             [](const common::CommandArgs&, services::CommandContext& context) -> services::CommandResult {
                 return context.services.data_folder->db_path().string();
             }},
            {"quick_async", services::CommandKind::Asynchronous,
             [](const common::CommandArgs&, services::CommandContext& context) -> services::CommandResult {
                 return context.services.data_folder->db_path().string();
             }},
        };
        auto services = std::make_shared<services::AppServices>();
        registry = std::make_unique<app::Registry>(services, table, serial, pool);
        auto plugins = std::make_shared<plugins::PluginRouter>();
        plugins::install_plugins(*plugins, {.db_path = [folder = services->data_folder] { return folder->db_path(); },
                                             .app_data_dir = platform::app_data_dir(),
                                             .headless = true,
                                             .version = VEXTRAL_VERSION});
        dispatcher = std::make_unique<app::Dispatcher>(*registry, plugins, platform::Window{});
        bridge = std::make_unique<platform::Bridge>(platform::BridgeOptions{}, dispatcher->invoker(),
                                                    std::make_shared<platform::EventHub>());
        if (!bridge->start()) std::exit(1);
        session = session_for(*bridge);
    }

    std::vector<services::CommandSpec> table;
    runtime::WorkerPool serial{"sync-commands", 1};
    runtime::WorkerPool pool{"commands", 64};
    std::unique_ptr<app::Registry> registry;
    std::unique_ptr<app::Dispatcher> dispatcher;
    std::unique_ptr<platform::Bridge> bridge;
    httplib::Headers session;
};

// The library listens with a backlog of 5; the bridge raises it, and so does the baseline.
class BacklogServer : public httplib::Server {
public:
    void raise_backlog() { ::listen(svr_sock_, SOMAXCONN); }
};

// The baseline: a bare handler of the same HTTP library answering the same text.
struct BareServer {
    BareServer() {
        // The bridge's socket settings, so both reuse connections alike.
        server.set_keep_alive_max_count(1000);
        server.set_tcp_nodelay(true);
        server.Post("/ipc/get_db_path", [path = (services::default_data_dir() / "vextral.db").string()](
                                             const httplib::Request&, httplib::Response& res) {
            res.set_content(nlohmann::json(path).dump(), "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        server.raise_backlog();
        serving = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BareServer() {
        server.stop();
        serving.join();
    }

    BacklogServer server;
    int port = 0;
    std::thread serving;
};

bool round_trip(InProcessBridge& bridge, BareServer& bare, int calls) {
    httplib::Client bare_client("127.0.0.1", bare.port);
    httplib::Client bridge_client("127.0.0.1", bridge.bridge->port());
    // As a browser does: one kept-alive connection, no Nagle delay.
    for (auto* client : {&bare_client, &bridge_client}) {
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
    }
    const httplib::Headers& cookie = bridge.session;
    std::vector<double> bare_samples, bridge_samples, plugin_samples, warm_up;
    bool ok = time_calls(bare_client, {}, "/ipc/get_db_path", 200, warm_up) &&
              time_calls(bridge_client, cookie, "/ipc/get_db_path", 200, warm_up);
    // Interleaved in blocks, so both see the same machine load.
    for (int done = 0; ok && done < calls; done += 500) {
        int block = std::min(500, calls - done);
        ok = time_calls(bare_client, {}, "/ipc/get_db_path", block, bare_samples) &&
             time_calls(bridge_client, cookie, "/ipc/get_db_path", block, bridge_samples) &&
             time_calls(bridge_client, cookie, "/ipc/plugin:app%7Cname", block, plugin_samples);
    }
    if (!ok) {
        fmt::print("round trip: a call failed\n");
        return false;
    }
    auto b = percentiles(bare_samples);
    auto v = percentiles(bridge_samples);
    auto p = percentiles(plugin_samples);
    fmt::print("round trip get_db_path over {} calls: bridge p50 {:.1f} us, p99 {:.1f} us; bare handler p50 {:.1f} us, "
               "p99 {:.1f} us; p50 ratio {:.2f} (target <= 1.5)\n",
               calls, v.p50_us, v.p99_us, b.p50_us, b.p99_us, v.p50_us / b.p50_us);
    bench::report_ratio("bridge round trip p50 vs the bare handler", v.p50_us / b.p50_us, 1.5);
    // A plugin call runs on the command pool, as every call does.
    fmt::print("round trip plugin:app|name (on the command pool): p50 {:.1f} us, p99 {:.1f} us; p50 ratio {:.2f}\n",
               p.p50_us, p.p99_us, p.p50_us / b.p50_us);
    return true;
}

// `count` calls at once, each on its own connection; -1 for a call that got no answer.
std::vector<double> burst(int port, const std::string& path, const httplib::Headers& headers, int count) {
    std::vector<double> samples(count, -1);
    std::vector<std::thread> callers;
    std::promise<void> gate;
    auto go = gate.get_future().share();
    for (int i = 0; i < count; ++i) {
        callers.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(30, 0);
            client.set_tcp_nodelay(true);
            go.wait();
            auto start = Clock::now();
            auto res = client.Post(path, headers, "{}", "application/json");
            if (res && res->status == 200) samples[i] = micros_since(start);
        });
    }
    gate.set_value();
    for (auto& caller : callers) caller.join();
    return samples;
}

bool concurrent_commands(InProcessBridge& bridge, BareServer& bare) {
    runtime::CancellationToken stop;
    std::atomic<int> sleeping{0};
    for (int i = 0; i < 50; ++i) {
        runtime::spawn_background(fmt::format("sleeper-{}", i), [stop, &sleeping] {
            ++sleeping;
            stop.wait_for(std::chrono::minutes(10));
            --sleeping;
        });
    }
    while (sleeping.load() < 50) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    constexpr int kCommands = 200;
    auto baseline = burst(bare.port, "/ipc/get_db_path", {}, kCommands);
    auto samples = burst(bridge.bridge->port(), "/ipc/quick_async", bridge.session, kCommands);
    const bool still_sleeping = sleeping.load() == 50;
    stop.cancel();
    while (sleeping.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto answered = std::count_if(samples.begin(), samples.end(), [](double s) { return s >= 0; });
    std::erase_if(samples, [](double s) { return s < 0; });
    auto figures = samples.empty() ? Figures{0, 0} : percentiles(samples);
    std::erase_if(baseline, [](double s) { return s < 0; });
    auto bare_figures = baseline.empty() ? Figures{0, 0} : percentiles(baseline);
    fmt::print("{} concurrent asynchronous commands, 50 background tasks asleep: {} answered, p50 {:.1f} us, "
               "p99 {:.1f} us; the same burst on the bare handler: p50 {:.1f} us, p99 {:.1f} us; p99 ratio {:.2f}\n",
               kCommands, answered, figures.p50_us, figures.p99_us, bare_figures.p50_us, bare_figures.p99_us,
               figures.p99_us / bare_figures.p99_us);
    return answered == kCommands && still_sleeping;
}

// One field of /proc/<pid>/status in KiB ("VmRSS", "RssAnon"), or -1.
long status_kib(pid_t pid, std::string_view field) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    const auto prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

bool start_up(const std::string& binary) {
    testing::TempDir home;
    const auto port = testing::free_loopback_port();
    auto start = Clock::now();
    testing::ChildProcess program({binary, "--headless"},
                                  {{"HOME", home.path().string()},
                                   {"XDG_DATA_HOME", (home / "data").string()},
                                   {"XDG_STATE_HOME", (home / "state").string()},
                                   {"XDG_RUNTIME_DIR", (home / "run").string()},
                                   {"VEXTRAL_PORT", std::to_string(port)}});
    auto line = program.read_line_starting_with("Vextral 已启动", std::chrono::seconds(20));
    if (!line || line->find("?token=") == std::string::npos) {
        fmt::print("start-up: no start address printed\n");
        return false;
    }
    httplib::Client client("127.0.0.1", port);
    auto swapped = client.Get(line->substr(line->find("/?token=")));
    auto res = client.Post("/ipc/plugin:app%7Cname", testing::session_of_swap(client, swapped), "{}", "application/json");
    auto first_answer_ms = micros_since(start) / 1000;
    if (!res || res->status != 200) {
        fmt::print("start-up: the first command did not answer\n");
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Pages of shared libraries count in VmRSS too (the desktop build maps the
    // web view's libraries even in headless mode); the anonymous part is ours.
    auto rss = status_kib(program.pid(), "VmRSS");
    auto anonymous = status_kib(program.pid(), "RssAnon");
    program.send_signal(SIGTERM);
    int code = program.wait();
    fmt::print("start-up to the first answered command: {:.1f} ms; resident memory at idle: {:.1f} MB "
               "(target < 20), of which anonymous {:.1f} MB; exit code after SIGTERM: {}\n",
               first_answer_ms, static_cast<double>(rss) / 1024.0, static_cast<double>(anonymous) / 1024.0, code);
    bench::report_below("resident memory at idle, headless", static_cast<double>(rss) / 1024.0, 20, "MB");
    return code == 0;
}
}  // namespace

// Sequential calls to one program over a kept-alive connection of its own.
class Caller {
public:
    explicit Caller(const testing::ProgramUnderTest& program) : program_(program), client_(program.client()) {
        client_.set_keep_alive(true);
        client_.set_tcp_nodelay(true);
    }

    // Adds the time of each of `calls` calls; false when one failed.
    bool time(const std::string& path, const std::string& body, int calls) {
        for (int i = 0; i < calls; ++i) {
            auto start = Clock::now();
            auto res = client_.Post(path, program_.session(), body, "application/json");
            if (!res) {
                fmt::print("a call to {} failed after {:.0f} us: {}\n", path, micros_since(start),
                           httplib::to_string(res.error()));
                return false;
            }
            samples.push_back(micros_since(start));
        }
        return true;
    }

    std::vector<double> samples;

private:
    const testing::ProgramUnderTest& program_;
    httplib::Client client_;
};

// The p99 of one call to a loaded program and to an idle twin of it, in
// microseconds (-1 when a call failed). The calls alternate one by one, so
// both see the same load of the machine, however briefly it changes: only
// the program's own load differs.
struct PairedP99 {
    double loaded;
    double idle;
};

PairedP99 paired_p99(const testing::ProgramUnderTest& loaded, const testing::ProgramUnderTest& idle,
                     const std::string& path, const std::string& body, int calls) {
    Caller to_loaded(loaded), to_idle(idle);
    if (!to_loaded.time(path, body, 50) || !to_idle.time(path, body, 50)) return {-1, -1};  // warm-up
    to_loaded.samples.clear();
    to_idle.samples.clear();
    for (int i = 0; i < calls; ++i) {
        if (!to_loaded.time(path, body, 1) || !to_idle.time(path, body, 1)) return {-1, -1};
    }
    return {percentiles(to_loaded.samples).p99_us, percentiles(to_idle.samples).p99_us};
}

// `count` list_files calls on a drive that never answers, each on a thread of
// its own; returns once the drive has those that go out at once (64).
std::vector<std::thread> stall_drive_calls(const testing::ProgramUnderTest& program, const testing::StalledServer& drive,
                                           int count) {
    std::vector<std::thread> stalled;
    for (int i = 0; i < count; ++i) {
        stalled.emplace_back([&program] {
            program.client(std::chrono::seconds(120))
                .Post("/ipc/list_files", program.session(), R"({"bduss":"b","stoken":"s","dir":"/"})", "application/json");
        });
    }
    for (int i = 0; i < 1000 && drive.accepted() < 64; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last calls reach the bridge
    return stalled;
}

// A program whose drive never answers, and an idle twin on the same drive.
struct LoadedAndIdle {
    testing::StalledServer drive;
    testing::ProgramUnderTest loaded{{{"VEXTRAL_DRIVE_ORIGIN", drive.origin()}}};
    testing::ProgramUnderTest idle{{{"VEXTRAL_DRIVE_ORIGIN", drive.origin()}}};

    bool started() const { return loaded.started() && idle.started(); }
    bool stop() {
        bool ended = true;
        for (auto* program : {&loaded, &idle}) {
            program->process().send_signal(SIGTERM);
            ended = program->process().wait() == 0 && ended;
        }
        return ended;
    }
};

const std::string kStopBody = R"({"taskId":"none"})";

bool hostile_load(int calls) {
    LoadedAndIdle programs;
    if (!programs.started()) {
        fmt::print("hostile load: the program did not start\n");
        return false;
    }
    std::vector<testing::RawConnection> slow;
    for (int i = 0; i < 100; ++i) {
        slow.emplace_back(programs.loaded.port());
        slow.back().send("P");
    }
    auto stalled = stall_drive_calls(programs.loaded, programs.drive, 70);
    const auto db = paired_p99(programs.loaded, programs.idle, "/ipc/get_db_path", "{}", calls);
    const auto stop = paired_p99(programs.loaded, programs.idle, "/ipc/stop_batch_task", kStopBody, calls);
    fmt::print("get_db_path p99 with 100 slow-header connections and {} stalled drive calls open: {:.1f} us; idle "
               "{:.1f} us; ratio {:.2f} (target <= 2)\n",
               programs.drive.accepted(), db.loaded, db.idle, db.loaded / db.idle);
    bench::report_ratio("get_db_path p99 under slow connections and stalled drive calls vs idle", db.loaded / db.idle, 2);
    fmt::print("stop_batch_task p99 under the same load: {:.1f} us; idle {:.1f} us; ratio {:.2f}\n", stop.loaded,
               stop.idle, stop.loaded / stop.idle);
    const bool ended = programs.stop();
    for (auto& caller : stalled) caller.join();
    return ended && db.loaded > 0 && stop.loaded > 0 && programs.drive.accepted() >= 64;
}

bool stop_behind_stalled_drive_calls(int calls) {
    LoadedAndIdle programs;
    if (!programs.started()) return false;
    auto stalled = stall_drive_calls(programs.loaded, programs.drive, 300);
    const auto stop = paired_p99(programs.loaded, programs.idle, "/ipc/stop_batch_task", kStopBody, calls);
    fmt::print("stop_batch_task p99 with 300 drive calls stalled ({} out on the drive): {:.1f} us; idle {:.1f} us; "
               "ratio {:.2f} (target <= 2)\n",
               programs.drive.accepted(), stop.loaded, stop.idle, stop.loaded / stop.idle);
    bench::report_ratio("stop_batch_task p99 with 300 stalled drive calls vs idle", stop.loaded / stop.idle, 2);
    const bool ended = programs.stop();
    for (auto& caller : stalled) caller.join();
    return ended && stop.idle > 0 && stop.loaded > 0;
}

bool memory_under_offered_bodies() {
    testing::ProgramUnderTest program;
    if (!program.started()) return false;
    program.call("get_db_path");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto idle = program.resident_kib();
    const std::string head = fmt::format("POST / HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: text/plain\r\n"
                                         "Content-Length: 67108864\r\n\r\n",
                                         program.port());
    const std::string chunk(1 << 20, 'x');
    std::atomic<long> sent_mb{0};
    {
        std::vector<std::jthread> senders;
        for (int i = 0; i < 24; ++i) {
            senders.emplace_back([&] {
                testing::RawConnection connection(program.port());
                if (!connection.send(head)) return;
                for (int mb = 0; mb < 63 && connection.send(chunk); ++mb) ++sent_mb;
            });
        }
    }
    const auto peak = status_kib(program.process().pid(), "VmHWM");
    const auto answered = program.call("get_db_path").first == 200;
    fmt::print("peak resident memory while 24 connections offered 63 MB bodies ({} MB taken by the socket buffers "
               "before the refusals closed them): {:.1f} MB; idle {:.1f} MB; ratio {:.2f} (target <= 1.5)\n",
               sent_mb.load(), static_cast<double>(peak) / 1024.0, static_cast<double>(idle) / 1024.0,
               static_cast<double>(peak) / static_cast<double>(idle));
    bench::report_ratio("peak resident memory under 24 connections offering 63 MB bodies vs idle",
                        static_cast<double>(peak) / static_cast<double>(idle), 1.5);
    program.process().send_signal(SIGTERM);
    return program.process().wait() == 0 && answered;
}

bool memory_after_large_arguments() {
    testing::ProgramUnderTest program;
    if (!program.started()) return false;
    program.call("get_db_path");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto idle = program.resident_kib();
    const std::string body = R"({"taskId":")" + std::string(10 * 1024 * 1024, 'x') + R"("})";
    for (int i = 0; i < 50; ++i) {
        if (program.call("stop_batch_task", body).first != 400) return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto after = program.resident_kib();
    fmt::print("resident memory after 50 calls with 10 MB arguments: {:.1f} MB; idle {:.1f} MB; ratio {:.2f} "
               "(target <= 1.5)\n",
               static_cast<double>(after) / 1024.0, static_cast<double>(idle) / 1024.0,
               static_cast<double>(after) / static_cast<double>(idle));
    bench::report_ratio("resident memory after 50 calls with 10 MB arguments vs idle",
                        static_cast<double>(after) / static_cast<double>(idle), 1.5);
    program.process().send_signal(SIGTERM);
    return program.process().wait() == 0;
}

bool memory_under_half_sent_heads() {
    constexpr std::size_t kConnections = 10000;
    // This process holds its side of every connection.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < kConnections * 4 / 3 + 512) {
        fmt::print("half-sent heads: the descriptor limit {} is too low for {} connections\n", limit.rlim_cur, kConnections);
        bench::report_figure("resident memory with 10,000 half-sent heads vs idle", "<= 1.5x", "not run", false);
        return true;
    }
    testing::ProgramUnderTest program;  // raises its own limit to the hard one
    if (!program.started()) return false;
    program.call("get_db_path");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto idle = program.resident_kib();
    const std::string half = fmt::format("GET / HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n", program.port());
    std::vector<testing::RawConnection> held;
    held.reserve(kConnections);
    for (std::size_t i = 0; i < kConnections; ++i) {
        held.emplace_back(program.port(), fmt::format("127.0.0.{}", 2 + i / 250));
        held.back().send(half);
    }
    for (int i = 0; i < 1000 && program.descriptors() < kConnections; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // their bytes are read
    const auto open = program.descriptors();
    const auto during = program.resident_kib();
    int answered = 0;
    for (int i = 0; i < 20; ++i) answered += program.call("get_db_path", "{}", std::chrono::seconds(10)).first == 200 ? 1 : 0;
    held.clear();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const auto after = program.resident_kib();
    const auto ratio = [&](long kib) { return static_cast<double>(kib) / static_cast<double>(idle); };
    fmt::print("resident memory with {} connections that sent half a head ({} descriptors open): {:.1f} MB; 5 s after "
               "they closed: {:.1f} MB; idle {:.1f} MB; ratios {:.2f} and {:.2f} (targets <= 1.5 and <= 1.2); the page's "
               "calls answered meanwhile: {} of 20\n",
               kConnections, open, static_cast<double>(during) / 1024.0, static_cast<double>(after) / 1024.0,
               static_cast<double>(idle) / 1024.0, ratio(during), ratio(after), answered);
    bench::report_ratio("resident memory with 10,000 half-sent heads vs idle", ratio(during), 1.5);
    bench::report_ratio("resident memory 5 s after 10,000 half-sent heads closed vs idle", ratio(after), 1.2);
    bench::report_figure("the page's calls answered during 10,000 half-sent heads", "20 of 20",
                         fmt::format("{} of 20", answered), answered == 20);
    program.process().send_signal(SIGTERM);
    return program.process().wait() == 0 && answered == 20;
}

int main(int argc, char** argv) {
    int calls = 10000;
    std::string binary;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--calls") calls = std::stoi(argv[i + 1]);
        if (flag == "--binary") binary = argv[i + 1];
    }
    // The commands resolve the data folder; keep it inside a throw-away home.
    testing::TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);

    bool ok = true;
    {
        InProcessBridge bridge;
        BareServer bare;
        ok = round_trip(bridge, bare, calls) && ok;
        ok = concurrent_commands(bridge, bare) && ok;
    }
    if (!binary.empty()) {
        ok = start_up(binary) && ok;
        ok = hostile_load(std::min(calls, 2000)) && ok;
        ok = stop_behind_stalled_drive_calls(std::min(calls, 2000)) && ok;
        ok = memory_after_large_arguments() && ok;
        ok = memory_under_offered_bodies() && ok;
        ok = memory_under_half_sent_heads() && ok;
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
