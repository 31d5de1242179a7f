// The program under what its own page, a local process or a stalled drive can
// do to it: each case against the built program over loopback.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <latch>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "run_frame/task_history.h"
#include "fakes/fake_drive.h"
#include "support/program_under_test.h"
#include "support/endless_server.h"
#include "support/raw_http.h"
#include "support/stalled_server.h"
#include "support/sync_task_input.h"

using namespace std::chrono_literals;
using vextral::testing::ipc_path;
using vextral::testing::ProgramUnderTest;
using vextral::testing::RawConnection;
using vextral::testing::StalledServer;

namespace {

using Clock = std::chrono::steady_clock;

double millis_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A call that queues behind a flood or a stalled drive waits for their
// timeouts, a minute or more; one answered within this is not locked up.
// How quickly it is answered is the bridge benchmark's figure, not a test's.
constexpr double kLockedUpMs = 10000.0;

// A request as the page sends it, on a connection of its own.
std::string page_request(const ProgramUnderTest& program, const std::string& name, const std::string& body) {
    // The request is put together by hand so that a test can send it over a raw socket.
    // Content-Length is taken from the body's size in bytes, and the empty line before the body
    // ends the head.
    return "POST " + ipc_path(name) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(program.port()) +
           "\r\n" + program.session_lines() + "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// This is a fragment without braces, to be spliced into a larger object. `bduss` goes in as raw
// JSON text, so a caller that passes a backslash and an `n` gets a JSON escape, which the program
// decodes to a real line feed.
std::string account_json(const std::string& bduss = "b1") {
    return R"("bduss":")" + bduss + R"(","stoken":"s1","bdstoken":"t1")";
}

// The token, the source file and the target folder match what the two-instances test puts on its
// fake drive, so the same body also starts a copy that can run there.
std::string copy_body(const std::string& bduss = "b1") {
    return "{" + account_json(bduss) +
           R"(,"sourcePaths":["/src/a.txt"],"targetDirs":["/dst"],"options":{"recursive":false,"target_type":"all"},)"
           R"("conflictAction":"skip"})";
}

// Calls `name` on `count` connections at once and leaves them waiting for their answers.
std::vector<std::jthread> calls_in_flight(const ProgramUnderTest& program, const std::string& name,
                                         const std::string& body, int count, std::atomic<int>& answered) {
    // Each thread copies `name` and `body` but refers to `program` and `answered`, so those two
    // must outlive the returned threads. Destroying the vector joins them, which waits for each
    // call to be answered, to be cut off or to reach its 120 s timeout. An answer with an error
    // status counts as answered; a dropped connection does not.
    std::vector<std::jthread> callers;
    for (int i = 0; i < count; ++i) {
        callers.emplace_back([&program, name, body, &answered] {
            auto res = program.client(120s).Post(ipc_path(name), program.session(), body, "application/json");
            if (res) ++answered;
        });
    }
    return callers;
}

TEST(HostileLoad, SlowHeadsIdleConnectionsStreamsAndStalledDriveCallsFreezeNoCommand) {
    StalledServer drive;
    // The drive's address is overridden with that of the stalled server, so a drive command
    // connects and then waits for an answer that does not come.
    ProgramUnderTest program({{"VEXTRAL_DRIVE_ORIGIN", drive.origin()}});
    ASSERT_TRUE(program.started()) << program.process().error_output();

    // 100 connections that send their head a byte at a time (no token needed).
    std::vector<RawConnection> slow;
    for (int i = 0; i < 100; ++i) {
        slow.emplace_back(program.port());
        // A single letter is sent and nothing follows it, so the head stays unfinished for as long
        // as the vector lives.
        slow.back().send("G");
    }
    // 40 event streams of the session: only the newest ones stay open.
    std::vector<RawConnection> streams;
    for (int i = 0; i < 40; ++i) {
        streams.emplace_back(program.port());
        streams.back().send("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(program.port()) +
                            "\r\n" + program.session_lines() + "\r\n");
    }
    // 70 drive calls that the drive never answers (64 go out at once, the others wait their turn).
    std::atomic<int> answered{0};
    auto stalled = calls_in_flight(program, "list_files", R"({"bduss":"b","stoken":"s","dir":"/"})", 70, answered);
    // The wait polls up to 3,000 times 10 ms, about 30 s, and ends early once 64 drive connections
    // are in. The assertion after it makes sure the calls below really run behind a full set of
    // stalled ones.
    for (int i = 0; i < 3000 && drive.accepted() < 64; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(drive.accepted(), 64u);
    // 1,000 idle connections on top.
    std::vector<RawConnection> idle;
    for (int i = 0; i < 1000; ++i) idle.emplace_back(program.port());

    // These three calls need nothing from the drive. What is asked of them is an answer with some
    // HTTP status, not a success, because stopping a task that does not exist may well be refused.
    for (const auto& [name, body] : {std::pair<std::string, std::string>{"get_db_path", "{}"},
                                     {"stop_batch_task", R"({"taskId":"none"})"},
                                     {"plugin:app|name", "{}"}}) {
        auto start = Clock::now();
        auto answer = vextral::testing::raw_exchange(program.port(), page_request(program, name, body), 10s);
        ASSERT_TRUE(answer) << name;
        EXPECT_NE(answer->status, 0) << name;
        // Today's figure is in the bridge benchmark; frozen, this took a minute or more.
        EXPECT_LT(millis_since(start), kLockedUpMs) << name;
    }
    EXPECT_EQ(answered.load(), 0);  // the stalled calls still wait: nothing was given up to make room
    int open_streams = 0;
    // Each stream is given 10 ms to show that the program has closed it, so the loop takes about
    // 0.4 s at most for 40 streams. At least 32 of them must be closed to stay within the bound.
    for (auto& stream : streams) open_streams += stream.closed_by_peer(10ms) ? 0 : 1;
    EXPECT_LE(open_streams, 8);

    // The exit is asked for while 70 calls are still pending. Once the program has gone their
    // connections break, so the joins after this return without sitting out the clients' 120 s
    // timeout.
    program.process().send_signal(SIGTERM);
    EXPECT_EQ(program.process().wait_for(10s), 0);
    for (auto& caller : stalled) caller.join();
}

// Threads that each hold up to `per_address` connections from their own
// loopback address, every one with `head` sent and nothing more, and open new
// ones as the program closes them, until stopped.
class HeadFlood {
public:
    HeadFlood(std::uint16_t port, std::vector<std::string> addresses, std::size_t per_address, std::string head) {
        for (auto& address : addresses) {
            // Each address gets a thread of its own that tops its connections up to `per_address`,
            // drops the ones the program has closed and sleeps 50 ms. The lambda holds `this` for
            // the counter, so the object has to stay in place while the threads run.
            threads_.emplace_back([this, port, address, per_address, head](std::stop_token stop) {
                std::vector<RawConnection> held;
                while (!stop.stop_requested()) {
                    while (held.size() < per_address) {
                        RawConnection connection(port, address);
                        // A failed connect or send ends the top-up for this round instead of
                        // trying again at once. The thread then goes on to drop closed connections
                        // and sleeps, so a program that refuses connections is tried again 50 ms
                        // later.
                        if (!connection.connected() || !connection.send(head)) break;
                        held.push_back(std::move(connection));
                        // This counts connections ever opened, not those held now. Replacements
                        // add to it, so the count can pass the number of addresses times
                        // `per_address`, and tests use that to see that the program has been
                        // closing connections.
                        ++opened_;
                    }
                    std::erase_if(held, [](RawConnection& c) { return c.closed_by_peer(0ms); });
                    std::this_thread::sleep_for(50ms);
                }
            });
        }
    }
    ~HeadFlood() { stop(); }
    void stop() {
        // All threads are asked to stop before the first is joined, so they wind down together
        // rather than one after another. Leaving the thread function destroys `held` and with it
        // the connections. A second call finds no threads, which is why a test may stop the flood
        // and still let the destructor run.
        for (auto& thread : threads_) thread.request_stop();
        threads_.clear();
    }
    std::size_t opened() const { return opened_.load(); }

private:
    std::atomic<std::size_t> opened_{0};
    std::vector<std::jthread> threads_;
};

// The test itself holds more connections than the program may.
void raise_own_descriptor_limit() {
    // The soft limit is lifted to the hard one for the whole test process, and a second call
    // changes nothing. Child processes inherit the limit, so a test that wants the program held to
    // a smaller one starts it through `prlimit`.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_GE(limit.rlim_cur, 4096u) << "the test needs more descriptors than its hard limit gives";
}

TEST(HostileLoad, AHalfSentFloodFromFourAddressesAtADescriptorLimitOf1024LocksNothingUp) {
    raise_own_descriptor_limit();
    // `--nofile` takes the soft limit and then the hard one. With both at 1024 the program cannot
    // raise its own limit, whatever the test process has. `prlimit` replaces itself with the
    // program, so the process id that is signalled later is the program's.
    ProgramUnderTest program({}, {}, {"/usr/bin/prlimit", "--nofile=1024:1024", "--"});
    ASSERT_TRUE(program.started()) << program.process().error_output();
    // Four addresses times 300 connections make 1,200, more than the 1,024 descriptors the program
    // may have. The head breaks off inside a header line, so no request is ever complete.
    HeadFlood flood(program.port(), {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 300, "GET / HTTP/1.1\r\nX: ");
    for (int i = 0; i < 500 && flood.opened() < 1100; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(flood.opened(), 1100u);  // past what the program can hold
    double slowest = 0;
    for (int i = 0; i < 10; ++i) {
        // Ten calls with 300 ms between them spread over at least 3 s. The flood tops itself up
        // about every 50 ms, so the calls meet it again and again and not just in one lucky
        // moment.
        auto start = Clock::now();
        EXPECT_EQ(program.call("get_db_path", "{}", 10s).first, 200) << "during the flood, call " << i;
        slowest = std::max(slowest, millis_since(start));
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_LT(slowest, kLockedUpMs);
    std::cout << "slowest call during the flood: " << slowest << " ms\n";
    flood.stop();

    std::atomic<int> answered{0};
    auto start = Clock::now();
    {
        // The vector goes out of scope at the closing brace and joins its 20 threads there. After
        // the block the count is final, and the time measured covers the slowest of the calls.
        auto calls = calls_in_flight(program, "get_db_path", "{}", 20, answered);
    }
    EXPECT_EQ(answered.load(), 20);
    EXPECT_LT(millis_since(start), kLockedUpMs);

    start = Clock::now();
    program.process().send_signal(SIGTERM);
    auto code = program.process().wait_for(10s);
    ASSERT_TRUE(code) << "still running 10 s after SIGTERM";
    EXPECT_EQ(*code, 0);
    // The wait allows 10 s so that a slow exit is still seen and its code checked. The bound on a
    // good exit is this stricter one of 2 s.
    EXPECT_LT(millis_since(start), 2000.0);
}

TEST(HostileLoad, TheSoftDescriptorLimitIsRaisedToTheHardOneAtStart) {
    // The program starts with a soft limit of 1024 under a hard one of 4096, so a soft limit of
    // 4096 seen later can only have been set after the start.
    ProgramUnderTest program({}, {}, {"/usr/bin/prlimit", "--nofile=1024:4096", "--"});
    ASSERT_TRUE(program.started()) << program.process().error_output();
    std::ifstream limits("/proc/" + std::to_string(program.process().pid()) + "/limits");
    std::string line;
    while (std::getline(limits, line) && !line.starts_with("Max open files")) {}
    // The first 60 characters hold the name, the soft limit and the digits of the hard limit: 26
    // for the padded name, 21 for the first column and 13 of the second. The cut leaves out the
    // unit at the end of the line.
    EXPECT_EQ(line.substr(0, 60), "Max open files            4096                 4096         ") << line;
}

// The highest resident memory of the process so far, in KiB.
long peak_kib(ProgramUnderTest& program) {
    std::ifstream status("/proc/" + std::to_string(program.process().pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The six characters of the label are cut off, and `stol` skips the blanks and stops at
        // the unit, so `VmHWM:   51200 kB` gives 51200. The kernel keeps this as a high-water
        // mark, so a short peak between two looks is not missed.
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return -1;
}

// Calls on the program's own state, as the page makes them, with what each answers.
const std::pair<std::string, std::string> kOwnStateCalls[] = {
    {"get_db_path", "{}"},           {"get_rate_limit_config", "{}"},
    {"stop_batch_task", R"({"taskId":"none"})"}, {"list_batch_tasks", "{}"},
    {"auth_check", "{}"},            {"window_close", "{}"},
    {"list_baidu_sync_tasks", "{}"}, {"plugin:app|version", "{}"},
    {"plugin:store|get", R"({"path":"settings.json","key":"k"})"},
};

// 300 drive calls that the drive never answers, from the page's address:
// every call on the program's own state is still answered at once, alone
// and eight at once (which must not close each other for room), and the
// stalled calls hold a bounded number of descriptors.
void own_state_calls_are_answered_behind_300_stalled_drive_calls(std::vector<std::string> launcher) {
    raise_own_descriptor_limit();
    StalledServer drive;
    // An empty launcher starts the program directly, under the limit inherited from the test
    // process. The second test that uses this passes a `prlimit` command instead.
    ProgramUnderTest program({{"VEXTRAL_DRIVE_ORIGIN", drive.origin()}}, {}, std::move(launcher));
    ASSERT_TRUE(program.started()) << program.process().error_output();
    std::atomic<int> answered{0};
    auto stalled = calls_in_flight(program, "list_files", R"({"bduss":"b","stoken":"s","dir":"/"})", 300, answered);
    for (int i = 0; i < 3000 && drive.accepted() < 64; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(drive.accepted(), 64u);
    std::this_thread::sleep_for(500ms);  // the last calls reach the bridge
    // Drive calls in flight are bounded; the others wait in the queue holding only their connection.
    EXPECT_LE(drive.accepted(), 64u);
    // The first round makes one call at a time, so a call that is held up here waits behind the
    // stalled drive calls and not behind another call of this table.
    for (const auto& [name, body] : kOwnStateCalls) {
        auto start = Clock::now();
        auto [status, answer] = program.call(name, body, 10s);
        EXPECT_NE(status, 0) << name << ": " << answer;
        EXPECT_LT(millis_since(start), kLockedUpMs) << name;
    }
    std::vector<std::future<std::pair<int, double>>> together;
    for (const auto& [name, body] : kOwnStateCalls) {
        // `std::launch::async` gives each call its own thread. Without it the library may put a
        // call off until `get()`, and they would run one after another. The time is taken inside
        // the thread, so waiting for earlier futures below does not count towards a later call.
        together.push_back(std::async(std::launch::async, [&program, name, body] {
            auto start = Clock::now();
            auto status = program.call(name, body, 10s).first;
            return std::pair{status, millis_since(start)};
        }));
    }
    // The futures were pushed in the order of the table, so index `i` names the call an answer
    // belongs to.
    for (std::size_t i = 0; i < together.size(); ++i) {
        auto [status, ms] = together[i].get();
        EXPECT_NE(status, 0) << kOwnStateCalls[i].first << " called with the others at once";
        EXPECT_LT(ms, kLockedUpMs) << kOwnStateCalls[i].first;
    }
    // No stalled call may have been answered by now, not even with an error, so the quick answers
    // above were not bought by giving up waiting calls.
    EXPECT_EQ(answered.load(), 0);
    const auto descriptors = program.descriptors();
    // The 300 page connections and 64 drive connections make 364. The bound leaves 336 for the
    // rest, so two more descriptors for each stalled call, 600 in all, would break it.
    EXPECT_LT(descriptors, 700u);
    std::cout << "descriptors with 300 stalled drive calls: " << descriptors << "\n";
    program.process().send_signal(SIGTERM);
    EXPECT_EQ(program.process().wait_for(10s), 0);
    for (auto& caller : stalled) caller.join();
}

TEST(HostileLoad, CallsOnTheProgramsOwnStateNeverQueueBehindStalledDriveCalls) {
    own_state_calls_are_answered_behind_300_stalled_drive_calls({});
}

// Here 1,024 descriptors have to hold the 300 waiting connections, the drive connections and the
// new calls. The program cannot make room by raising its limit, since the hard limit is 1024 too.
TEST(HostileLoad, CallsOnTheProgramsOwnStateNeverQueueBehindStalledDriveCallsAtADescriptorLimitOf1024) {
    own_state_calls_are_answered_behind_300_stalled_drive_calls({"/usr/bin/prlimit", "--nofile=1024:1024", "--"});
}

TEST(HostileLoad, HeadsWhoseBodyNeverComesLockThePageOutOfNothingAtADescriptorLimitOf1024) {
    raise_own_descriptor_limit();
    ProgramUnderTest program({}, {}, {"/usr/bin/prlimit", "--nofile=1024:1024", "--"});
    ASSERT_TRUE(program.started()) << program.process().error_output();
    const auto host = "Host: 127.0.0.1:" + std::to_string(program.port()) + "\r\n";
    // No cookie: a body offered to the page; with the session: a call whose body never comes.
    HeadFlood pages(program.port(), {"127.0.0.2", "127.0.0.3"}, 250, "GET / HTTP/1.1\r\n" + host + "Content-Length: 1000\r\n\r\n");
    // Both heads are complete and announce 1,000 bytes that are not sent, so the program knows
    // what is asked and whether the session is there. The two floods use different addresses, so
    // they do not add up on one of them.
    HeadFlood calls(program.port(), {"127.0.0.4", "127.0.0.5"}, 250,
                    "POST /ipc/get_db_path HTTP/1.1\r\n" + host + program.session_lines() +
                        "Content-Type: application/json\r\nContent-Length: 1000\r\n\r\n");
    // The floods together hold at most 4 times 250, or 1,000, connections at a time. A count of
    // 1,100 therefore means that at least 100 were closed by the program and replaced, so it is
    // already making room when the calls begin.
    for (int i = 0; i < 1000 && pages.opened() + calls.opened() < 1100; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(pages.opened() + calls.opened(), 1100u);  // past what the program can hold
    int ok = 0;
    for (int i = 0; i < 20; ++i) {
        // The 20 calls are spread over at least 4 s, and one of them may fail. More than one lost
        // call would mean that the page is being shut out.
        ok += program.call("get_db_path", "{}", 10s).first == 200 ? 1 : 0;
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_GE(ok, 19) << "calls answered during the flood";
    pages.stop();
    calls.stop();
    program.process().send_signal(SIGTERM);
    EXPECT_EQ(program.process().wait_for(10s), 0);
}

// Waits (at most ten seconds) until `done` holds; whether it did.
bool within_ten_seconds(const std::function<bool()>& done) {
    // `done` is asked once more after the loop, so the result is that of the latest check. It runs
    // at least twice when it succeeds, so it must be something that can be repeated, such as
    // reading a count.
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
}

// `count` connections from their own loopback addresses (200 each, from
// 127.0.<block>.2 on), each with `head` sent and nothing more.
std::vector<RawConnection> connections_that_sent(const ProgramUnderTest& program, int count, int block, const std::string& head) {
    std::vector<RawConnection> held;
    for (int i = 0; i < count; ++i) {
        // Connections 0 to 199 come from `.2`, 200 to 399 from `.3`, and so on, so 2,000 of them
        // use `.2` to `.11`. `block` keeps a second batch on other addresses than the first. The
        // vector is in the order of opening, so its front is the oldest.
        held.emplace_back(program.port(), fmt::format("127.0.{}.{}", block, 2 + i / 200));
        EXPECT_TRUE(held.back().send(head));
    }
    return held;
}

// Each connection that sent part of a head holds what it sent; the heads
// begun hold a bounded amount together, the oldest going first past it; and
// what the connections held goes back once they have closed. (It was a
// 64 KiB buffer for every connection, kept after they closed.)
TEST(HostileLoad, HalfSentHeadsHoldWhatTheySentBoundedTogetherAndGiveItBackOnceClosed) {
    raise_own_descriptor_limit();
    ProgramUnderTest program;
    ASSERT_TRUE(program.started()) << program.process().error_output();
    // One call is made before the idle figure is taken, so memory that the first request claims
    // for good is not blamed on the connections. The short pause lets the start settle.
    ASSERT_EQ(program.call("get_db_path").first, 200);
    std::this_thread::sleep_for(300ms);
    const auto idle = program.resident_kib();
    const auto host = "Host: 127.0.0.1:" + std::to_string(program.port()) + "\r\n";
    {
        auto halves = connections_that_sent(program, 2000, 1, "GET / HTTP/1.1\r\n" + host);
        // A connection can be open for the client before the program has accepted it. Waiting for
        // 2,000 descriptors makes sure the program holds them when its memory is measured.
        ASSERT_TRUE(within_ten_seconds([&] { return program.descriptors() >= 2000; }));
        EXPECT_EQ(program.call("get_db_path", "{}", 10s).first, 200);
        const auto with_halves = program.resident_kib();
        // The bound is 4,000 KiB, 2 KiB for each connection. A buffer of 64 KiB for each would
        // come to 128,000 KiB and fail by far.
        EXPECT_LT(with_halves - idle, 2000 * 2) << "KiB held for 2,000 connections of 40 bytes each";

        // 500 heads of 60 KiB that never end: 30 MB offered, the heads' bound (8 MB) held.
        auto large = connections_that_sent(program, 500, 2, "GET / HTTP/1.1\r\n" + host + "X-Pad: " + std::string(60 * 1024, 'a'));
        EXPECT_TRUE(within_ten_seconds([&] { return large.front().closed_by_peer(0ms); })) << "the oldest head was kept";
        EXPECT_EQ(program.call("get_db_path", "{}", 10s).first, 200);
        // The peak is compared, not the present figure, since memory given back in time would hide
        // an overshoot. 500 heads of 60 KiB are 30,000 KiB and the bound is 24,576 KiB, so keeping
        // them all would show.
        EXPECT_LT(peak_kib(program) - with_halves, 24 * 1024) << "KiB held for 500 unfinished heads of 60 KiB";
    }
    // Both batches closed at the end of the block. The fall in descriptors shows that the program
    // has noticed, and only then is it fair to expect the memory back. That is polled as well,
    // within 4 MiB of the idle figure.
    ASSERT_TRUE(within_ten_seconds([&] { return program.descriptors() < 100; }));
    EXPECT_TRUE(within_ten_seconds([&] { return program.resident_kib() < idle + 4 * 1024; }))
        << "resident " << program.resident_kib() << " KiB, idle " << idle << " KiB";
    EXPECT_EQ(program.call("get_db_path").first, 200);
    program.process().send_signal(SIGTERM);
    EXPECT_EQ(program.process().wait_for(10s), 0);
}

// A holder of the session whose connections announce bodies that never come
// (2,304 of 64 KiB, more than all bodies may hold) takes no room the page's
// calls need: each finds room by the oldest of them going.
TEST(HostileLoad, HeadsOfSmallBodiesThatNeverComeLeaveThePagesCallsAnswered) {
    raise_own_descriptor_limit();
    // 4,096 descriptors are more than the 2,304 connections of the flood, so here descriptors do
    // not run out and what the bodies may hold together is what is put to the test.
    ProgramUnderTest program({}, {}, {"/usr/bin/prlimit", "--nofile=4096:4096", "--"});
    ASSERT_TRUE(program.started()) << program.process().error_output();
    std::vector<std::string> addresses;
    for (int i = 2; i <= 10; ++i) addresses.push_back("127.0.0." + std::to_string(i));
    HeadFlood flood(program.port(), addresses, 256,
                    "POST /ipc/get_db_path HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(program.port()) + "\r\n" +
                        program.session_lines() + "Content-Type: application/json\r\nContent-Length: 65536\r\n\r\n");
    ASSERT_TRUE(within_ten_seconds([&] { return flood.opened() >= 2304; }));
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        answered += program.call("get_db_path", "{}", 10s).first == 200 ? 1 : 0;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(answered, 20) << "calls answered during the flood";
    flood.stop();
    program.process().send_signal(SIGTERM);
    EXPECT_EQ(program.process().wait_for(10s), 0);
}

TEST(HostileLoad, LargeBodiesOfferedWithoutASessionAreNeverRead) {
    ProgramUnderTest program;
    ASSERT_TRUE(program.started()) << program.process().error_output();
    const auto idle = program.resident_kib();
    // The announced length is 64 MiB, while a sender below stops after 63 chunks of 1 MiB. The
    // body is therefore never complete, and a program that read it would have to keep it while
    // waiting for the rest.
    const std::string head = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(program.port()) +
                             "\r\nContent-Type: text/plain\r\nContent-Length: 67108864\r\n\r\n";
    const std::string chunk(1 << 20, 'x');
    std::vector<std::jthread> senders;
    std::atomic<std::size_t> sent_mb{0};
    for (int i = 0; i < 24; ++i) {
        senders.emplace_back([&] {
            RawConnection connection(program.port());
            if (!connection.send(head)) return;
            for (int mb = 0; mb < 63 && connection.send(chunk); ++mb) ++sent_mb;
        });
    }
    // Clearing the vector joins the senders, so the count is final before it is read.
    senders.clear();
    // Some chunks may count as sent because the socket buffers took them. A total below 24 times
    // 63, or 1,512, shows that not every sender got rid of its whole share.
    EXPECT_LT(sent_mb.load(), 24u * 63u);  // the program closed the connections, unread
    EXPECT_LT(peak_kib(program), idle * 3 / 2 + 8 * 1024);
    EXPECT_EQ(program.call("get_db_path").first, 200);
    EXPECT_FALSE(std::filesystem::exists(program.home() / "run" / "vextral" / "vextral_crash.log"));
}

// Forty connections offering 63 MB bodies under a 2 GB address-space cap,
// half to a page and half as calls of the session: a body nobody may want is
// refused unread and those of the session are bounded in all, so the
// program neither runs out of memory nor stops answering.
TEST(HostileLoad, FortyLargeBodiesUnderA2GbAddressSpaceCapLeaveTheProgramAnswering) {
    // The cap is on address space, 2 GiB, so a reservation counts even before it is used. The 40
    // senders offer up to 2,520 MiB together, more than the cap, and holding all of it cannot
    // work.
    ProgramUnderTest program({}, {}, {"/usr/bin/prlimit", "--as=2147483648", "--"});
    ASSERT_TRUE(program.started()) << program.process().error_output();
    const auto idle = program.resident_kib();
    const auto host = "Host: 127.0.0.1:" + std::to_string(program.port()) + "\r\n";
    const std::string length = "Content-Length: 67108864\r\n\r\n";
    const std::string to_page = "POST / HTTP/1.1\r\n" + host + "Content-Type: text/plain\r\n" + length;
    const std::string as_call = "POST /ipc/get_db_path HTTP/1.1\r\n" + host + program.session_lines() +
                                "Content-Type: application/json\r\n" + length;
    const std::string chunk(1 << 20, ' ');
    {
        // Every connection stays open until all have sent what they could.
        std::latch all_sent(40);
        // The latch is declared before the threads and so is destroyed after them. They are joined
        // at the end of the block while it still exists.
        std::vector<std::jthread> senders;
        for (int i = 0; i < 40; ++i) {
            senders.emplace_back([&, i] {
                RawConnection connection(program.port());
                // Even numbers go to the page and odd ones are calls of the session, 20 of each.
                if (connection.send(i % 2 == 0 ? to_page : as_call)) {
                    for (int mb = 0; mb < 63 && connection.send(chunk); ++mb) {}
                }
                // A sender arrives here even when its send failed or was cut short. The latch
                // waits for 40, so one sender that left early would keep the other 39, and the
                // join after them, waiting for ever.
                all_sent.arrive_and_wait();
            });
        }
    }
    EXPECT_EQ(program.call("get_db_path").first, 200);
    // Two bodies of the session at most are held at once (128 MB in all),
    // each up to twice its size for a moment while it grows.
    EXPECT_LT(peak_kib(program), idle + 320 * 1024);
    program.process().send_signal(SIGTERM);
    EXPECT_EQ(program.process().wait_for(10s), 0);
    EXPECT_FALSE(std::filesystem::exists(program.home() / "run" / "vextral" / "vextral_crash.log"));
}

TEST(HostileLoad, AnEndlessAnswerOfTheServiceOrTheDriveIsRefusedAtItsBound) {
    vextral::testing::EndlessServer endless;
    // The drive and the service both point at the same endless server, so one test covers the
    // reading of answers from either.
    ProgramUnderTest program({{"VEXTRAL_DRIVE_ORIGIN", endless.origin()}, {"VEXTRAL_SERVICE_URL", endless.origin()}});
    ASSERT_TRUE(program.started()) << program.process().error_output();
    for (const auto& [name, body] :
         {std::pair<std::string, std::string>{"get_public_configs", "{}"},
          {"check_announcements", R"({"version":"0.1.0","tier":"free"})"},
          {"list_files", R"({"bduss":"a","stoken":"b","dir":"/"})"}}) {
        auto [status, answer] = program.call(name, body, 60s);
        EXPECT_EQ(status, 400) << name;
        EXPECT_NE(answer.find("响应过大"), std::string::npos) << name << ": " << answer;
    }
    // Three calls may take 120 MiB from the server in all, 40 MiB each on average. Bytes the
    // server sent count even if the program dropped them, so this shows that reading stopped and
    // not just that little was kept.
    EXPECT_LT(endless.sent(), 3u * (40u << 20));
    EXPECT_LT(peak_kib(program), 200 * 1024);
    program.process().send_signal(SIGTERM);
    EXPECT_EQ(program.process().wait_for(10s), 0);
    EXPECT_FALSE(std::filesystem::exists(program.home() / "run" / "vextral" / "vextral_crash.log"));
}

TEST(HostileLoad, BodiesAreBoundedHoweverTheyArriveAndErrorsEchoLittle) {
    ProgramUnderTest program;
    ASSERT_TRUE(program.started()) << program.process().error_output();
    const auto before = program.resident_kib();

    // A chunked body is refused at its head, before a byte of it is kept.
    RawConnection chunked(program.port());
    chunked.send("POST /ipc/get_db_path HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(program.port()) + "\r\n" +
                 program.session_lines() + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
    auto refused = chunked.read_answer(10s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 411);
    // A chunk starts with its size in hexadecimal: `100000` is 0x100000, or 1 MiB, the same as the
    // number of blanks that follow. The chunks are well formed, so it is not a broken body that
    // stops the sending.
    const std::string chunk = "100000\r\n" + std::string(0x100000, ' ') + "\r\n";
    int sent = 0;
    while (sent < 1024 && chunked.send(chunk)) ++sent;  // 1 GB, or until the closed connection refuses more
    EXPECT_LT(sent, 1024);
    EXPECT_LT(program.resident_kib() - before, 16 * 1024);

    // The announced length is one byte more than 64 MiB. No body is sent, so the 413 has to come
    // from the head alone.
    auto too_large = vextral::testing::raw_exchange(
        program.port(), "POST /ipc/get_db_path HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(program.port()) +
                            "\r\n" + program.session_lines() +
                            "Content-Type: application/json\r\nContent-Length: 67108865\r\n\r\n");
    ASSERT_TRUE(too_large);
    EXPECT_EQ(too_large->status, 413);

    // A 10 MB argument comes back as a few hundred characters at most.
    const std::string huge(10 * 1024 * 1024, 'x');
    // The huge text goes in through a task id, a store path, a database name and a key given
    // twice, and each can turn up in an error message. The status is left open; what counts is the
    // size of the answer.
    for (const auto& [name, body] :
         {std::pair<std::string, std::string>{"stop_batch_task", R"({"taskId":")" + huge + R"("})"},
          {"plugin:store|get", R"({"path":")" + huge + R"(","key":"k"})"},
          {"plugin:sql|load", R"({"db":")" + huge + R"("})"},
          {"get_db_path", R"({"x":1,"x":")" + huge + R"("})"}}) {
        auto [status, answer] = program.call(name, body);
        EXPECT_NE(status, 0) << name;
        // The size is in bytes, and a Chinese character takes three of them in UTF-8, so 1,100
        // bytes hold about 366 such characters.
        EXPECT_LT(answer.size(), 1100u) << name;
    }
    EXPECT_EQ(program.call("get_db_path").first, 200);
}

TEST(HostileLoad, DeeplyNestedBodiesAreRefusedAndTheProgramLives) {
    ProgramUnderTest program;
    ASSERT_TRUE(program.started()) << program.process().error_output();
    // The brackets are balanced, so this is valid JSON and depth is the one reason to refuse it.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    for (const std::string name : {"plugin:app|version", "plugin:store|set", "plugin:sql|select", "get_db_path",
                                   "batch_copy_files"}) {
        // The commands come from different parts of the program: plugins, its own state and the
        // batch tasks. One exact text for all of them shows that the depth is checked in the same
        // way whichever command is called.
        auto [status, answer] = program.call(name, deep);
        EXPECT_EQ(status, 400) << name;
        EXPECT_EQ(answer, nlohmann::json("命令 " + name + " 的参数无法读取: 参数嵌套超过 256 层").dump()) << name;
    }
    EXPECT_EQ(program.call("plugin:app|name").second, R"("Vextral")");
    program.process().send_signal(SIGTERM);
    EXPECT_EQ(program.process().wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(program.home() / "run" / "vextral" / "vextral_crash.log"));
}

TEST(HostileLoad, ThePageSqlReachesNoNativeCodeAndLeavesTheSchemaAlone) {
    // The folder is made outside the inner block, so it outlives the first program and the second
    // one starts on the same database.
    vextral::testing::TempDir home;
    {
        ProgramUnderTest program({}, home.path());
        ASSERT_TRUE(program.started()) << program.process().error_output();
        auto db = "sqlite:" + nlohmann::json::parse(program.call("get_db_path").second).get<std::string>();
        auto sql = [&](const std::string& command, const std::string& query) {
            // The query travels as JSON with an empty list of values, and `sql` returns the status
            // with the answer. `db` is built from the path the program itself reports, so the
            // statements run against its real database.
            return program.call("plugin:sql|" + command,
                                nlohmann::json{{"db", db}, {"query", query}, {"values", nlohmann::json::array()}}.dump());
        };
        ASSERT_EQ(program.call("plugin:sql|load", nlohmann::json{{"db", db}}.dump()).first, 200);
        // The first three statements try to reach the tokenizer pointers of SQLite's full-text
        // search by reading one, by registering one and by using it. The last two try to rewrite
        // the schema table, once after switching on `writable_schema` in the same text and once
        // directly.
        for (const auto& [command, query] : {
                 std::pair<std::string, std::string>{"select", "SELECT hex(fts3_tokenizer('simple')) AS p"},
                 {"select", "SELECT fts3_tokenizer('probe_bad', X'4141414141414141') AS r"},
                 {"execute", "CREATE VIRTUAL TABLE t USING fts3(x, tokenize=probe_bad)"},
                 {"execute", "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql='CREATE TABLE baidu_accounts(' "
                             "WHERE name='baidu_accounts'; PRAGMA writable_schema=OFF"},
                 {"execute", "UPDATE sqlite_master SET sql='x' WHERE name='baidu_accounts'"},
             }) {
            EXPECT_EQ(sql(command, query).first, 400) << query;
        }
        // The table can still be read through the same connection and is empty, so neither of the
        // two schema updates took hold.
        EXPECT_EQ(sql("select", "SELECT count(*) AS n FROM baidu_accounts").second, R"([{"n":0}])");
        program.process().send_signal(SIGTERM);
        EXPECT_EQ(program.process().wait(), 0);
    }
    // The next start finds its schema whole.
    ProgramUnderTest again({}, home.path());
    ASSERT_TRUE(again.started()) << again.process().error_output();
    EXPECT_EQ(again.call("get_db_path").first, 200);
}

TEST(HostileLoad, ThePageSqlHasBoundedValuesAndAnswers) {
    ProgramUnderTest program;
    ASSERT_TRUE(program.started()) << program.process().error_output();
    auto db = "sqlite:" + nlohmann::json::parse(program.call("get_db_path").second).get<std::string>();
    ASSERT_EQ(program.call("plugin:sql|load", nlohmann::json{{"db", db}}.dump()).first, 200);
    // 200 rows of 1,000,000 bytes would be about 200 MB, far past the 16 MB an answer may hold.
    // The LIMIT keeps the statement finite, so a missing bound would show as a wrong answer and
    // not as a hang.
    const std::string endless_rows =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 200) ";
    // The cases separate the two bounds: one value over 4 MB, whether computed or passed in, and
    // many smaller values over 16 MB together. The last case must succeed, since its hex text of
    // 2,000,000 characters stays under 4 MB and just its length is returned.
    const struct {
        std::string command;
        std::string query;
        nlohmann::json values;
        int status;
        std::string answer;  // what the answer holds
    } cases[] = {
        {"select", "SELECT zeroblob(20000000) AS b", nlohmann::json::array(), 400, "SQL 值超过 4 MB 的上限"},
        {"select", "SELECT length($1) AS n", {std::string(5 << 20, 'x')}, 400, "SQL 值超过 4 MB 的上限"},
        {"execute", "SELECT length($1)", {std::string(5 << 20, 'x')}, 400, "SQL 值超过 4 MB 的上限"},
        {"select", endless_rows + "SELECT randomblob(1000000) AS b FROM n", nlohmann::json::array(), 400,
         "SQL 查询结果超过 16 MB，请缩小查询范围"},
        {"select", endless_rows + "SELECT hex(randomblob(1000000)) AS h FROM n", nlohmann::json::array(), 400,
         "SQL 查询结果超过 16 MB，请缩小查询范围"},
        {"select", "SELECT length(hex(randomblob(1000000))) AS n", nlohmann::json::array(), 200, R"([{"n":2000000}])"},
    };
    for (const auto& c : cases) {
        auto [status, answer] = program.call("plugin:sql|" + c.command,
                                              nlohmann::json{{"db", db}, {"query", c.query}, {"values", c.values}}.dump());
        EXPECT_EQ(status, c.status) << c.query;
        EXPECT_NE(answer.find(c.answer), std::string::npos) << c.query << ": " << answer.substr(0, 200);
    }
    EXPECT_LT(peak_kib(program), 300 * 1024);
}

nlohmann::json sync_task_input(const nlohmann::json& changes) {
    // The qualified name calls the shared helper that builds the task. Without it this function
    // would call itself. The wrapper adds the `input` key the create command reads.
    return nlohmann::json{{"input", vextral::testing::sync_task_input(changes)}};
}

nlohmann::json rate_config_with(const std::string& pointer, nlohmann::json value, const ProgramUnderTest& program) {
    // The program's current configuration is the starting point and a single field is replaced
    // through its JSON pointer. The rest is what the program itself holds, so a refusal can be put
    // down to the changed field.
    auto config = nlohmann::json::parse(program.call("get_rate_limit_config").second);
    config[nlohmann::json::json_pointer(pointer)] = std::move(value);
    return nlohmann::json{{"config", config}};
}

TEST(HostileLoad, StoredTextsAndNumbersOutsideTheirBoundsAreRefusedNamingTheField) {
    ProgramUnderTest program;
    ASSERT_TRUE(program.started()) << program.process().error_output();
    const std::string long_path = "/" + std::string(2000, 'a');
    std::vector<std::string> many_dirs;
    for (int i = 0; i < 1001; ++i) many_dirs.push_back("/d" + std::to_string(i));
    // `update` replaces or adds keys at the top level. A move reads `targetDir`, which the copy
    // body lacks, so those cases add it here.
    auto copy_with = [](const nlohmann::json& changes) {
        auto body = nlohmann::json::parse(copy_body());
        body.update(changes);
        return body;
    };
    // Texts that hold a NUL are built with an explicit length, since a plain literal would end at
    // the NUL. For the folder that is 15 bytes: two slashes, twelve for the four Chinese
    // characters and the NUL itself. Path lengths sit just past their own bounds by kind: 2,001
    // bytes for a sync path, 5,001 for a batch path.
    const struct {
        std::string name;
        std::string command;
        nlohmann::json body;
        std::string answer;  // what the refusal says
    } cases[] = {
        {"target with LF", "create_baidu_sync_task", sync_task_input({{"target_path", "/T\n"}}), "保存路径不能包含控制字符"},
        {"target with CR LF", "create_baidu_sync_task", sync_task_input({{"target_path", "/T\r\nX"}}), "保存路径不能包含控制字符"},
        {"target with NUL", "create_baidu_sync_task", sync_task_input({{"target_path", std::string("/T\0x", 4)}}),
         "保存路径不能包含控制字符"},
        {"long target", "create_baidu_sync_task", sync_task_input({{"target_path", long_path}}), "保存路径过长"},
        {"folder with NUL", "create_baidu_sync_task",
         sync_task_input({{"source_selected_dirs", {std::string("/共享/剧集\0", 15)}}}), "同步目录不能包含控制字符"},
        {"folder with LF", "create_baidu_sync_task", sync_task_input({{"source_selected_dirs", {"/共享/剧集\n"}}}),
         "同步目录不能包含控制字符"},
        {"long folder", "create_baidu_sync_task", sync_task_input({{"source_selected_dirs", {long_path}}}), "同步目录过长"},
        {"dots inside a folder", "create_baidu_sync_task",
         sync_task_input({{"source_selected_dirs", {"/共享/../共享/剧集"}}}), "同步目录无效"},
        {"too many folders", "create_baidu_sync_task", sync_task_input({{"source_selected_dirs", many_dirs}}), "同步目录过多"},
        {"name with a tab", "create_baidu_sync_task", sync_task_input({{"name", "a\tb"}}), "任务名称不能包含控制字符"},
        {"long rules", "create_baidu_sync_task", sync_task_input({{"sync_rules", std::string(70'000, ' ')}}), "同步规则过长"},
        {"interval of 2^63-1", "create_baidu_sync_task",
         sync_task_input({{"interval_seconds", 9223372036854775807LL}}), "同步间隔不能超过 2592000 秒"},
        {"rate 5e-324", "save_rate_limit_config", rate_config_with("/api_rate_limit/default/rate", 5e-324, program),
         "限流配置 default 的 rate 应为 1e-9 到 1000000 之间的数"},
        {"capacity 1e308", "save_rate_limit_config",
         rate_config_with("/api_rate_limit/default/capacity", 1e308, program),
         "限流配置 default 的 capacity 应为 1e-9 到 1000000 之间的数"},
        {"concurrency 2^32", "save_rate_limit_config",
         rate_config_with("/api_rate_limit/default/concurrency", 4294967296ULL, program),
         "限流配置 default 的 concurrency 应为 1 到 10000 之间的整数"},
        {"batch size 2^32", "save_rate_limit_config",
         rate_config_with("/batch_operations/batch_size", 4294967296ULL, program),
         "batch_operations.batch_size 应为 1 到 10000 之间的整数"},
        {"long source path", "batch_copy_files",
         copy_with({{"sourcePaths", {"/" + std::string(5000, 'a')}}}),
         "sourcePaths 的第 1 项过长: 最多 4096 字节"},
        {"long move target", "batch_move_files",
         copy_with({{"targetDir", "/" + std::string(5000, 'a')}}), "targetDir 过长: 最多 4096 字节"},
        {"move target with LF", "batch_move_files", copy_with({{"targetDir", "/d\nX"}}), "targetDir 不能包含控制字符"},
        {"10 MB cookie", "batch_copy_files", copy_with({{"stoken", std::string(10 << 20, 's')}}),
         "stoken 过长: 最多 4096 字节"},
        {"target folder with CR LF", "batch_copy_files",
         copy_with({{"targetDirs", {"/dst", "/d\r\nX"}}}),
         "targetDirs 的第 2 项不能包含控制字符"},
        {"monitor interval 2^63-1", "save_share_monitor_config",
         nlohmann::json{{"config", {{"account_uk", 11}, {"enabled", true}, {"interval_seconds", 9223372036854775807LL}}}},
         "采集间隔不能超过2592000秒"},
    };
    for (const auto& c : cases) {
        auto [status, answer] = program.call(c.command, c.body.dump());
        EXPECT_EQ(status, 400) << c.name << ": " << answer.substr(0, 300);
        // The test looks for the message inside the answer, so the text around it may differ.
        // Failure output is cut to 300 bytes because some of these cases carry megabytes.
        EXPECT_NE(answer.find(c.answer), std::string::npos) << c.name << ": " << answer.substr(0, 300);
    }
    // A refusal must also leave nothing behind: no sync task was stored and no batch task reached
    // the history.
    EXPECT_EQ(program.call("list_baidu_sync_tasks").second, "[]");
    EXPECT_EQ(program.call("get_batch_history").second, "[]");
    // A rate far below the page's range, saved through the command, reads back as saved.
    ASSERT_EQ(program.call("save_rate_limit_config", rate_config_with("/api_rate_limit/default/rate", 1e-7, program).dump())
                  .first,
              200);
    auto saved = nlohmann::json::parse(program.call("get_rate_limit_config").second);
    // 1e-7 lies inside the allowed range of 1e-9 to 1,000,000. The JSON library writes it as
    // `1e-07`, so this text shows that the small number was neither rounded to zero nor clamped.
    EXPECT_EQ(saved["api_rate_limit"]["default"]["rate"].dump(), "1e-07");
    // A history asked for with a negative limit answers the default number of rows, not every one.
    EXPECT_EQ(program.call("get_batch_history", R"({"limit":-1})").first, 200);
}

TEST(HostileLoad, InteractiveDriveCommandsRefuseACookieOverTheStoredBoundBeforeAnyDriveRequest) {
    vextral::fakes::FakeDrive drive;
    drive.add_account({.bduss = "b1", .stoken = "s1", .uk = 11, .username = "alice", .bdstoken = "t1"});
    ProgramUnderTest program({{"VEXTRAL_DRIVE_ORIGIN", drive.origin()}});
    ASSERT_TRUE(program.started()) << program.process().error_output();
    const std::string huge(10 << 20, 'c');
    const nlohmann::json account{{"bduss", "b1"}, {"stoken", "s1"}};
    // Each case starts from a valid account and overrides fields of it, so the overlong cookie is
    // what sets the request apart from an ordinary one.
    auto with = [&](const nlohmann::json& changes) {
        auto body = account;
        body.update(changes);
        return body;
    };
    // `cookie` must name the field made too long in `body`, because the expected refusal is built
    // from it. Most cases use 10 MiB; one uses 4,097 bytes, a single byte over the bound.
    const struct {
        std::string command;
        std::string cookie;  // the one that is too long
        nlohmann::json body;
    } cases[] = {
        {"list_files", "bduss", with({{"dir", "/"}, {"bduss", huge}})},
        {"list_files", "stoken", with({{"dir", "/"}, {"stoken", std::string(4097, 's')}})},
        {"complete_baidu_login", "stoken", with({{"stoken", huge}})},
        {"get_baidu_account_info", "bduss", with({{"bduss", huge}})},
        {"validate_baidu_account", "bduss", with({{"bduss", huge}})},
        {"create_folder", "bdstoken", with({{"bdstoken", huge}, {"path", "/new"}})},
        {"list_baidu_friends", "stoken", with({{"stoken", huge}})},
        {"list_baidu_share_files", "bduss", with({{"bduss", huge}, {"bdstoken", "t1"}, {"surl", "1abc"}, {"pwd", ""}})},
        {"get_share_record", "bduss", with({{"bduss", huge}})},
        {"collect_share_snapshot", "bduss", with({{"bduss", huge}, {"accountUk", 11}})},
    };
    for (const auto& c : cases) {
        auto [status, answer] = program.call(c.command, c.body.dump());
        EXPECT_EQ(status, 400) << c.command << ": " << answer.substr(0, 300);
        auto refusal = fmt::format("invalid args `{0}` for command `{1}`: {0} 过长: 最多 4096 字节", c.cookie, c.command);
        EXPECT_EQ(answer, nlohmann::json(refusal).dump()) << c.command;
    }
    // The account in these requests exists on the fake drive, so a command that got past the check
    // would have left a request here.
    EXPECT_TRUE(drive.requests().empty()) << "a refused cookie reached the drive";
    // A cookie at the bound is no refusal: the drive reads it (and answers it as nobody's).
    auto [status, answer] = program.call("list_files", with({{"dir", "/"}, {"bduss", std::string(4096, 'b')}}).dump());
    EXPECT_EQ(status, 200) << answer.substr(0, 300);
    // With 4,096 bytes, the bound itself, exactly one listing request goes out. This also proves
    // that the empty list above was not due to a drive that cannot be reached.
    EXPECT_EQ(drive.requests_to("/api/list").size(), 1u);
}

TEST(HostileLoad, SyncTaskNumbersOutOfRangeAndUnknownStatusesAreRefusedNamingTheField) {
    ProgramUnderTest program;
    ASSERT_TRUE(program.started()) << program.process().error_output();
    auto [created, id] = program.call("create_baidu_sync_task", sync_task_input(nlohmann::json::object()).dump());
    ASSERT_EQ(created, 200) << id;
    // The task is created and then read back, so the edits below start from a complete record as
    // the program stores it. The id comes as JSON text and is parsed before it is put into the
    // next body.
    auto task = nlohmann::json::parse(program.call("get_baidu_sync_task", nlohmann::json{{"id", nlohmann::json::parse(id)}}.dump()).second);
    const struct {
        std::string field;
        nlohmann::json value;
        std::string answer;
    } cases[] = {
        {"page_size", 2147483647, "分页大小 page_size应为 1 到 1000 之间的整数"},
        {"page_size", 0, "分页大小 page_size应为 1 到 1000 之间的整数"},
        {"transfer_batch_size", 2147483647, "转存批次大小 transfer_batch_size应为 1 到 1000 之间的整数"},
        {"max_concurrent_dirs", 1000000, "并发目录数 max_concurrent_dirs应为 1 到 100 之间的整数"},
        {"max_concurrent_dirs", -1, "并发目录数 max_concurrent_dirs应为 1 到 100 之间的整数"},
        {"status", "bogus", "任务状态 status应为 idle、running 或 stopped"},
        {"status", "", "任务状态 status应为 idle、running 或 stopped"},
        {"status", "Idle", "任务状态 status应为 idle、running 或 stopped"},
    };
    for (const auto& c : cases) {
        // Each case edits a fresh copy, so an invalid value does not carry over into the next one
        // and the field named in the answer is the one just changed.
        auto edited = task;
        edited[c.field] = c.value;
        auto [status, answer] = program.call("update_baidu_sync_task", nlohmann::json{{"task", edited}}.dump());
        EXPECT_EQ(status, 400) << c.field << " " << c.value;
        EXPECT_EQ(answer, nlohmann::json(c.answer).dump()) << c.field << " " << c.value;
    }
    // The three accepted statuses go through the same command with the same record. If these
    // passed no longer, the refusals above would prove nothing about the status.
    for (const std::string state : {"idle", "running", "stopped"}) {
        auto edited = task;
        edited["status"] = state;
        EXPECT_EQ(program.call("update_baidu_sync_task", nlohmann::json{{"task", edited}}.dump()).first, 200) << state;
    }
}

TEST(HostileLoad, ArgumentsThatWouldExhaustMemoryOrTimeAreRefusedBeforeAnyTask) {
    ProgramUnderTest program;
    ASSERT_TRUE(program.started()) << program.process().error_output();
    auto config = nlohmann::json::parse(program.call("get_rate_limit_config").second);
    // The value is 2^63-1 ms, while the refusal names 86,400,000 ms, which is one day, as the
    // most.
    config["batch_operations"]["polling_interval"] = 9223372036854775807ULL;
    auto [status, answer] = program.call("save_rate_limit_config", nlohmann::json{{"config", config}}.dump());
    EXPECT_EQ(status, 400);
    EXPECT_NE(answer.find("at most 86400000 ms"), std::string::npos) << answer;

    // The doubled backslashes leave `\r\n` as JSON escapes in the body. The program decodes them
    // to a real CR LF inside the cookie, which would otherwise start a new header line in a drive
    // request.
    EXPECT_EQ(program.call("batch_copy_files", copy_body("b1\\r\\nX-Injected: 1")).first, 400);
    // No running task and no history row may exist, so the refusal came before a task was set up.
    EXPECT_EQ(program.call("list_batch_tasks").second, "[]");
    EXPECT_EQ(program.call("get_batch_history").second, "[]");

    auto dialog = program.call("plugin:dialog|open", R"({"options":{"directory":"yes"}})");
    EXPECT_EQ(dialog, std::make_pair(400, nlohmann::json("文件夹选择参数 directory 无效: 应为 true 或 false").dump()));
    program.process().send_signal(SIGTERM);
    EXPECT_EQ(program.process().wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(program.home() / "run" / "vextral" / "vextral_crash.log"));
}

TEST(HostileLoad, SigtermUnderAStalledDriveAndAnEndlessQueryEndsAtOnceWithTheRowsCancelled) {
    StalledServer drive;
    ProgramUnderTest program({{"VEXTRAL_DRIVE_ORIGIN", drive.origin()}});
    ASSERT_TRUE(program.started()) << program.process().error_output();
    // The task is started first and its answer is its id as a JSON string. The id is needed after
    // the exit to find the task's row.
    auto [started, task] = program.call("batch_copy_files", copy_body());
    ASSERT_EQ(started, 200) << task;
    const auto task_id = nlohmann::json::parse(task).get<std::string>();
    std::atomic<int> answered{0};
    auto stalled = calls_in_flight(program, "list_files", R"({"bduss":"b","stoken":"s","dir":"/"})", 3, answered);
    auto db = "sqlite:" + nlohmann::json::parse(program.call("get_db_path").second).get<std::string>();
    // The recursion has no LIMIT, so counting its rows does not end by itself. The statement
    // finishes only if something interrupts it.
    auto endless = calls_in_flight(
        program, "plugin:sql|select",
        nlohmann::json{{"db", db},
                       {"query", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n"},
                       {"values", nlohmann::json::array()}}
            .dump(),
        1, answered);
    for (int i = 0; i < 3000 && drive.accepted() < 3; ++i) std::this_thread::sleep_for(10ms);
    // The task's own request and the three calls; at times one of the four is not yet sent.
    ASSERT_GE(drive.accepted(), 3u) << program.log_text();
    std::this_thread::sleep_for(200ms);  // the statement is under way

    auto start = Clock::now();
    program.process().send_signal(SIGTERM);
    // The stalled calls, the running task and the endless statement are all pending at this point.
    // The exit has to break each of them off, since waiting for any one would run past the 3 s
    // allowed below.
    auto code = program.process().wait_for(10s);
    const auto took = millis_since(start);
    ASSERT_TRUE(code) << "still running after 10 s";
    EXPECT_EQ(*code, 0);
    EXPECT_LT(took, 3000.0);
    std::cout << "exit under a stalled drive and an endless query: " << took << " ms\n";
    for (auto& caller : stalled) caller.join();
    for (auto& caller : endless) caller.join();

    // The history is opened by the test itself once the program has gone, so it shows what was on
    // disk at the exit.
    auto history = vextral::run_frame::TaskHistoryDb::create(program.data_dir(), vextral::runtime::system_clock());
    ASSERT_TRUE(history);
    auto row = (*history)->get_history(task_id);
    // The first check is that the read worked, the second that there is a row for the id.
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((**row).status, "cancelled");
}

TEST(HostileLoad, TwoInstancesNeverShareADataFolderWhateverTheirRuntimeFolders) {
    vextral::fakes::FakeDrive drive;
    drive.add_account({.bduss = "b1", .stoken = "s1", .uk = 11, .username = "alice", .bdstoken = "t1"});
    drive.add_file(11, "/src/a.txt");
    drive.add_folder(11, "/dst");
    // The drive goes on reporting the copy as running for a million queries, so the first
    // program's task is still under way when the second one starts.
    drive.set_task_running_queries(1'000'000);
    vextral::testing::TempDir home;
    ProgramUnderTest first({{"VEXTRAL_DRIVE_ORIGIN", drive.origin()}}, home.path());
    ASSERT_TRUE(first.started()) << first.process().error_output();
    auto [status, task] = first.call("batch_copy_files", copy_body());
    ASSERT_EQ(status, 200) << task;

    // The second start gets the same home but a free port and a runtime folder of its own. Neither
    // a taken port nor a shared runtime folder can be what stops it, which leaves the data folder.
    auto environment = vextral::testing::program_home(home.path(), vextral::testing::free_loopback_port());
    environment["XDG_RUNTIME_DIR"] = (home / "another-run").string();
    vextral::testing::ChildProcess second({VEXTRAL_BINARY, "--headless"}, environment);
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.error_output().find("正被另一个 Vextral 实例使用"), std::string::npos) << second.error_output();

    auto history = vextral::run_frame::TaskHistoryDb::create(first.data_dir(), vextral::runtime::system_clock());
    auto row = (*history)->get_history(nlohmann::json::parse(task).get<std::string>());
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((**row).status, "running");  // the second start closed nothing of the first's
    // `task` is the id as a JSON string, quotes included, so brackets around it give the expected
    // list with this one task.
    EXPECT_EQ(first.call("list_batch_tasks").second, "[" + task + "]");
}

TEST(HostileLoad, ThePageStoreCannotNameTheProgramsOwnFiles) {
    ProgramUnderTest program;
    ASSERT_TRUE(program.started()) << program.process().error_output();
    // Both names are tried for reading and for writing, since a refusal on one side alone would
    // still leave the other open.
    for (const std::string path : {"credentials.json", "store.json"}) {
        EXPECT_EQ(program.call("plugin:store|get", R"({"path":")" + path + R"(","key":"Vextral"})").first, 400) << path;
        EXPECT_EQ(program.call("plugin:store|set", R"({"path":")" + path + R"(","key":"custom_data_path","value":"/tmp"})")
                      .first,
                  400)
            << path;
    }
    // The refused write must not have created the file either. The call after it uses the same
    // command with an ordinary name and succeeds, so the refusals hang on the name.
    EXPECT_FALSE(std::filesystem::exists(program.data_dir() / "store.json"));
    EXPECT_EQ(program.call("plugin:store|set", R"({"path":"settings.json","key":"k","value":1})").first, 200);
}

TEST(HostileLoad, LogsCannotBeFloodedOrForgedAndStayPrivate) {
    ProgramUnderTest program;
    ASSERT_TRUE(program.started()) << program.process().error_output();
    const auto before = program.log_text().size();
    const std::string refused = "POST /" + std::string(2000, 'a') + "/ipc/x HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(program.port()) + "\r\nOrigin: http://evil.example\r\n\r\n";
    // Each request carries a path of more than 2,000 bytes, so logging them whole would add over 4
    // MB. The log may grow by less than 4 KiB for all 2,000, which is about two bytes for each.
    for (int i = 0; i < 2000; ++i) vextral::testing::raw_exchange(program.port(), refused, 5s);
    EXPECT_LT(program.log_text().size() - before, 4096u);

    // In these raw literals the line breaks and the NUL are JSON escapes. The program decodes them
    // to real control characters, so it has to deal with them again when it writes a log line.
    program.call("list_files", R"({"bduss":"b","stoken":"s","dir":"a\r\nX-Injected: 1\r\n\r\nb"})");
    program.call("plugin:log|log", R"({"level":3,"message":"ok\n[2026-01-01][00:00:00][vextral][ERROR] forged\u0000"})");
    program.call("plugin:log|log", R"({"level":3,"message":"end"})");
    auto log = program.log_text();
    // The line feed must appear in the log as a backslash and an `n`. The next checks look for the
    // same text after a real line feed, where it would pass for an entry of its own.
    EXPECT_NE(log.find("ok\\n[2026-01-01]"), std::string::npos);
    EXPECT_EQ(log.find("\n[2026-01-01]"), std::string::npos);
    EXPECT_EQ(log.find("\nX-Injected"), std::string::npos);
    EXPECT_EQ(log.find('\0'), std::string::npos);

    for (const auto& folder : {program.data_dir() / "logs", program.home() / "state" / "vextral",
                               program.home() / "state" / "vextral" / "logs"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        // The mask drops the file type and keeps the permission bits. 0700 lets the owner alone
        // list or enter the folder, so other users cannot reach the logs inside it.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

}  // namespace
