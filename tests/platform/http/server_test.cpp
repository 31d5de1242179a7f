#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/http/server.h"
#include "support/raw_http.h"

using namespace vextral::platform::http;
using vextral::runtime::FakeClock;
using vextral::testing::RawConnection;
using vextral::testing::raw_exchange;
using namespace std::chrono_literals;

namespace {

// A stream the test feeds; it ends when told to.
class ScriptedStream final : public StreamSource {
public:
    bool pull(std::string& out, vextral::runtime::Clock::TimePoint) override {
        std::lock_guard lock(mutex_);
        out += std::exchange(pending_, {});
        return !ended_;
    }
    void on_ready(std::function<void()> wake) override {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }
    void close() override { closed_ = true; }

    void push(std::string text, bool end = false) {
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex_);
            pending_ += text;
            ended_ = end;
            wake = wake_;
        }
        if (wake) wake();
    }
    std::atomic<bool> closed_{false};

private:
    std::mutex mutex_;
    std::string pending_;
    bool ended_ = false;
    std::function<void()> wake_;
};

// The payload of a chunked body, and whether it ended with the last chunk.
std::pair<std::string, bool> dechunk(std::string_view body) {
    std::string payload;
    while (!body.empty()) {
        auto line_end = body.find("\r\n");
        if (line_end == std::string_view::npos) break;
        auto size = std::stoul(std::string(body.substr(0, line_end)), nullptr, 16);
        if (size == 0) return {payload, true};
        payload += body.substr(line_end + 2, size);
        body.remove_prefix(line_end + 2 + size + 2);
    }
    return {payload, false};
}

class ServerTest : public ::testing::Test {
protected:
    void start(ServerOptions options = {}) {
        options.clock = clock_;
        ServerHandlers handlers{
            .check = [](const Request& request) -> std::optional<Response> {
                if (request.path != "/refused") return std::nullopt;
                Response refusal;
                refusal.status = 401;
                return refusal;
            },
            .handle = [this](Request request, Responder responder) {
                if (request.path == "/later") {
                    std::lock_guard lock(mutex_);
                    later_.push_back(responder);
                    return;
                }
                if (request.path == "/stream") return responder.stream("text/event-stream", stream_);
                Response answer;
                answer.body = request.method + " " + request.path + " " + request.body;
                responder.respond(std::move(answer));
            },
        };
        server_ = std::make_unique<Server>(options, std::move(handlers));
        port_ = server_->bind(0).value();
        server_->start();
    }

    // Waits (in real time) for what the loop does on its next ticks.
    bool eventually(const std::function<bool()>& condition) {
        for (int i = 0; i < 500; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    }

    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    std::shared_ptr<ScriptedStream> stream_ = std::make_shared<ScriptedStream>();
    std::unique_ptr<Server> server_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<Responder> later_;
};

TEST_F(ServerTest, RequestsAreFramedByContentLengthAndKeptAlive) {
    start();
    RawConnection connection(port_);
    // Two requests in one write, the second with a body: each gets its own answer.
    ASSERT_TRUE(connection.send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n"
                                "POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"));
    auto first = connection.read_answer(5s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body, "GET /a ");
    auto second = connection.read_answer(5s);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->body, "POST /b hello");
    EXPECT_EQ(second->header("Connection"), "");
    // HEAD answers the length without the body; HTTP/1.0 closes unless asked not to.
    RawConnection head_only(port_);
    ASSERT_TRUE(head_only.send("HEAD /c HTTP/1.0\r\n\r\n"));
    auto head = head_only.read_answer(5s, true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->header("Content-Length"), "8");  // "HEAD /c "
    EXPECT_EQ(head->header("Connection"), "close");
    EXPECT_EQ(head->body, "");
}

TEST_F(ServerTest, MalformedAndUnframedRequestsAreRefusedAndClosed) {
    ServerOptions options;
    options.max_body_bytes = 100;
    start(options);
    struct Case {
        std::string request;
        int status;
    } cases[] = {
        {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 411},
        {"POST /x HTTP/1.1\r\nContent-Length: 101\r\n\r\n", 413},
        {"POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
        {"POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST /x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"GET /x HTTP/2.0\r\n\r\n", 505},
        {"GET x HTTP/1.1\r\n\r\n", 400},
        {"GET /x HTTP/1.1\r\n folded: yes\r\n\r\n", 400},
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"GET /x HTTP/1.1\r\n" + std::string(70'000, 'a') + "\r\n\r\n", 431},
        // The check runs before the body is read, and refuses for good.
        {"POST /refused HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n", 401},
    };
    for (const auto& c : cases) {
        RawConnection connection(port_);
        ASSERT_TRUE(connection.send(c.request));
        auto answer = connection.read_answer(5s);
        ASSERT_TRUE(answer) << c.request.substr(0, 60);
        EXPECT_EQ(answer->status, c.status) << c.request.substr(0, 60);
        EXPECT_EQ(answer->header("Connection"), "close") << c.request.substr(0, 60);
        EXPECT_TRUE(connection.closed_by_peer(5s)) << c.request.substr(0, 60);
    }
}

TEST_F(ServerTest, AHeadOrBodyTooSlowAndAnIdleConnectionAreEndedOnTheClock) {
    start();
    RawConnection idle(port_);
    RawConnection slow_head(port_);
    RawConnection slow_body(port_);
    ASSERT_TRUE(slow_head.send("GET /x HTTP/1.1\r\nHo"));
    ASSERT_TRUE(slow_body.send("POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"));
    ASSERT_TRUE(eventually([&] { return server_->connection_count() == 3; }));
    std::this_thread::sleep_for(300ms);  // the loop reads what was sent
    clock_->advance(4s);  // within every limit
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server_->connection_count(), 3u);
    clock_->advance(2s);  // past the head and idle limits (5 s)
    auto head_answer = slow_head.read_answer(5s);
    ASSERT_TRUE(head_answer);
    EXPECT_EQ(head_answer->status, 408);
    EXPECT_TRUE(idle.closed_by_peer(5s));
    // The count follows the closes a moment later; the body has ten seconds.
    EXPECT_TRUE(eventually([&] { return server_->connection_count() == 1; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server_->connection_count(), 1u);
    clock_->advance(5s);
    auto body_answer = slow_body.read_answer(5s);
    ASSERT_TRUE(body_answer);
    EXPECT_EQ(body_answer->status, 408);
    EXPECT_TRUE(eventually([&] { return server_->connection_count() == 0; }));
}

TEST_F(ServerTest, AClientOverItsCapLosesItsOldestWaitingConnectionNeverOneInUse) {
    ServerOptions options;
    options.max_connections_per_client = 4;
    options.idle_timeout = 60s;
    start(options);
    RawConnection busy(port_);
    ASSERT_TRUE(busy.send("GET /later HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex_);
        return later_.size() == 1;
    }));
    std::vector<RawConnection> idle;
    for (int i = 0; i < 10; ++i) {
        idle.emplace_back(port_);
        ASSERT_TRUE(eventually([&] { return server_->connection_count() == std::min<std::size_t>(i + 2, 4); }));
        clock_->advance(2s);  // past the time a new connection is given to send its request
    }
    // The newest ones are open, the oldest were closed to make room.
    EXPECT_TRUE(idle[0].closed_by_peer(5s));
    auto answer = raw_exchange(port_, "GET /now HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "GET /now ");
    // The call that waits for its answer was never taken.
    Response late;
    late.body = "late";
    later_[0].respond(late);
    auto late_answer = busy.read_answer(5s);
    ASSERT_TRUE(late_answer);
    EXPECT_EQ(late_answer->body, "late");
}

TEST_F(ServerTest, TheProcessCapShedsIdleConnectionsOfAnyClientFirstAndNeverACallInFlight) {
    ServerOptions options;
    options.max_connections_per_client = 4;
    options.max_connections = 6;
    start(options);
    // A client whose every connection waits for an answer still gets in.
    std::vector<RawConnection> busy;
    for (int i = 0; i < 4; ++i) {
        busy.emplace_back(port_);
        ASSERT_TRUE(busy.back().send("GET /later HTTP/1.1\r\n\r\n"));
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex_);
        return later_.size() == 4;
    }));
    auto answer = raw_exchange(port_, "GET /now HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "GET /now ");
    ASSERT_TRUE(eventually([&] { return server_->connection_count() == 4; }));

    // Other addresses share what is left: a connection idle after its answer
    // goes before an older one whose head has begun; then the oldest goes.
    RawConnection begun(port_, "127.0.0.2");
    ASSERT_TRUE(begun.send("GET /now HTTP/1.1\r\n"));
    ASSERT_TRUE(eventually([&] { return server_->connection_count() == 5; }));
    RawConnection kept(port_, "127.0.0.3");
    ASSERT_TRUE(kept.send("GET /now HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(kept.read_answer(5s));
    RawConnection newest(port_, "127.0.0.4");
    EXPECT_TRUE(kept.closed_by_peer(5s));
    ASSERT_TRUE(begun.send("\r\n"));
    auto begun_answer = begun.read_answer(5s);
    ASSERT_TRUE(begun_answer);
    EXPECT_EQ(begun_answer->body, "GET /now ");
    RawConnection newer_still(port_, "127.0.0.5");
    EXPECT_TRUE(begun.closed_by_peer(5s));  // idle after its answer now
    RawConnection last(port_, "127.0.0.5");
    EXPECT_TRUE(newest.closed_by_peer(5s));

    Response late;
    late.body = "late";
    for (auto& responder : later_) responder.respond(late);
    for (auto& connection : busy) {
        auto late_answer = connection.read_answer(5s);
        ASSERT_TRUE(late_answer);
        EXPECT_EQ(late_answer->body, "late");
    }
}

TEST_F(ServerTest, AFloodPastTheDescriptorLimitNeitherSpinsTheLoopNorHoldsItsStop) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    ServerOptions options;
    options.max_connections = 100'000;  // the descriptors run out first
    start(options);
    // Descriptors of this process run out: the loop sheds what it cannot take.
    rlimit tight = saved;
    tight.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> held;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    // Room for the end this side makes, none for the loop's.
    ::close(held.back());
    held.pop_back();
    RawConnection shed(port_, "127.0.0.2");
    ASSERT_TRUE(shed.connected());
    EXPECT_TRUE(shed.closed_by_peer(5s));
    for (int fd : held) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    auto answer = raw_exchange(port_, "GET /now HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "GET /now ");
    auto started = std::chrono::steady_clock::now();
    server_->stop(0ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(ServerTest, AnswersComeFromAnyThreadAndAStreamFlowsUntilItEnds) {
    start();
    RawConnection waiting(port_);
    ASSERT_TRUE(waiting.send("GET /later HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex_);
        return later_.size() == 1;
    }));
    std::thread([responder = later_[0]] {
        Response answer;
        answer.body = "from a worker";
        responder.respond(answer);
        responder.respond(answer);  // a second answer has nobody to go to
    }).join();
    auto answer = waiting.read_answer(5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "from a worker");

    RawConnection page(port_);
    ASSERT_TRUE(page.send("GET /stream HTTP/1.1\r\n\r\n"));
    stream_->push("data: 1\n\n");
    stream_->push("data: 2\n\n", true);
    auto streamed = page.read_answer(5s);
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(dechunk(streamed->body), std::make_pair(std::string("data: 1\n\ndata: 2\n\n"), true));
}

TEST_F(ServerTest, StopEndsStreamsAndGivesAnswersInFlightTheirGrace) {
    start();
    RawConnection page(port_);
    ASSERT_TRUE(page.send("GET /stream HTTP/1.1\r\n\r\n"));
    RawConnection waiting(port_);
    ASSERT_TRUE(waiting.send("GET /later HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex_);
        return later_.size() == 1;
    }));
    auto stopped = std::async(std::launch::async, [&] { server_->stop(5s); });
    Response answer;
    answer.body = "just in time";
    later_[0].respond(answer);
    stopped.get();
    EXPECT_TRUE(stream_->closed_);
    auto late = waiting.read_answer(5s);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->body, "just in time");
    EXPECT_TRUE(page.closed_by_peer(5s));
    EXPECT_FALSE(RawConnection(port_).connected());
}

}  // namespace

namespace {

TEST_F(ServerTest, AConnectionWhoseBodyIsLateIsShedLikeOneWaitingForItsHead) {
    ServerOptions options;
    options.max_connections_per_client = 4;
    start(options);
    std::vector<RawConnection> late;
    for (int i = 0; i < 4; ++i) {
        late.emplace_back(port_);
        ASSERT_TRUE(late.back().send("POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\n"));
        ASSERT_TRUE(eventually([&] { return server_->connection_count() == static_cast<std::size_t>(i + 1); }));
    }
    clock_->advance(2s);  // past the time a connection is given to send its request
    auto answer = raw_exchange(port_, "GET /now HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "GET /now ");
    EXPECT_TRUE(late[0].closed_by_peer(5s));  // the oldest made room
    ASSERT_TRUE(late[3].send("0123456789"));
    auto completed = late[3].read_answer(5s);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->body, "POST /x 0123456789");
}

TEST_F(ServerTest, ConnectionsTakenInTogetherAtTheirCapDoNotCloseEachOther) {
    ServerOptions options;
    options.max_connections_per_client = 2;
    start(options);
    std::vector<RawConnection> busy;
    for (int i = 0; i < 2; ++i) {
        busy.emplace_back(port_);
        ASSERT_TRUE(busy.back().send("GET /later HTTP/1.1\r\n\r\n"));
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex_);
        return later_.size() == 2;
    }));
    // Eight calls at once, the client at its cap: each is answered.
    std::vector<RawConnection> together;
    for (int i = 0; i < 8; ++i) together.emplace_back(port_);
    for (auto& connection : together) ASSERT_TRUE(connection.send("GET /now HTTP/1.1\r\n\r\n"));
    for (auto& connection : together) {
        auto answer = connection.read_answer(5s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, "GET /now ");
    }
}

// Sends a head whose body is to follow, and waits until the server has read it.
RawConnection head_read(std::uint16_t port, const std::string& head) {
    RawConnection connection(port);
    EXPECT_TRUE(connection.send(head));
    std::this_thread::sleep_for(50ms);  // its head is read and its room granted
    return connection;
}

TEST_F(ServerTest, ABodyBeyondWhatAllConnectionsMayBufferIsRefusedUnreadWhileTheBodyHoldingTheRoomIsComing) {
    ServerOptions options;
    options.max_buffered_body_bytes = 100;
    start(options);
    auto first = head_read(port_, "POST /x HTTP/1.1\r\nContent-Length: 80\r\n\r\n" + std::string(10, 'a'));
    auto refused = head_read(port_, "POST /x HTTP/1.1\r\nContent-Length: 30\r\n\r\n").read_answer(5s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    // A body that came whole with its head is held already: it needs no room.
    auto whole = raw_exchange(port_, "POST /x HTTP/1.1\r\nContent-Length: 30\r\n\r\n" + std::string(30, 'w'));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    ASSERT_TRUE(first.send(std::string(70, 'a')));
    auto answered = first.read_answer(5s);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->body, "POST /x " + std::string(80, 'a'));
    // The room came back with the body read.
    auto now_fits = head_read(port_, "POST /x HTTP/1.1\r\nContent-Length: 30\r\n\r\n");
    ASSERT_TRUE(now_fits.send(std::string(30, 'b')));
    auto fitted = now_fits.read_answer(5s);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->status, 200);
}

// A head whose body does not come holds room its sender pays nothing for:
// when a request needs it, that waiter goes, the oldest first, whether no
// byte of its body came or none came lately.
TEST_F(ServerTest, ConnectionsWaitingForBodiesThatDoNotComeGiveTheirRoomToARequestThatNeedsIt) {
    ServerOptions options;
    options.max_buffered_body_bytes = 100;
    start(options);
    auto never = head_read(port_, "POST /x HTTP/1.1\r\nContent-Length: 50\r\n\r\n");
    auto stopped = head_read(port_, "POST /x HTTP/1.1\r\nContent-Length: 50\r\n\r\n" + std::string(5, 's'));
    clock_->advance(2s);  // nothing more of it came for a while
    auto in_need = head_read(port_, "POST /x HTTP/1.1\r\nContent-Length: 60\r\n\r\n");
    for (auto* shed : {&never, &stopped}) {
        auto refused = shed->read_answer(5s);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503);
    }
    ASSERT_TRUE(in_need.send(std::string(60, 'n')));
    auto answered = in_need.read_answer(5s);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->body, "POST /x " + std::string(60, 'n'));
}

TEST_F(ServerTest, SmallBodiesAreReadWhileLargeOnesHoldTheRestOfTheBudget) {
    ServerOptions options;
    options.max_buffered_body_bytes = 100;
    options.kept_for_small_bodies = 20;
    options.small_body_bytes = 10;
    start(options);
    // A large body on its way holds all the room for large bodies.
    auto large = head_read(port_, "POST /x HTTP/1.1\r\nContent-Length: 80\r\n\r\n" + std::string(10, 'l'));
    // A second large body would hold the last room.
    auto refused = head_read(port_, "POST /x HTTP/1.1\r\nContent-Length: 15\r\n\r\n").read_answer(2s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    for (int i = 0; i < 3; ++i) {
        auto small = head_read(port_, "POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\n");
        ASSERT_TRUE(small.send(std::string(10, 'c')));
        auto answered = small.read_answer(5s);
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->status, 200) << i;
    }
}

// Each connection holds what it sent of a head; all heads being read hold a
// bounded amount together, and past it the head begun longest ago goes.
TEST_F(ServerTest, HeadsBeingReadAreBoundedTogetherAndTheOldestGoesFirst) {
    ServerOptions options;
    options.max_buffered_head_bytes = 1000;
    start(options);
    const std::string begun = "GET /x HTTP/1.1\r\nX-Pad: " + std::string(380, 'a');  // 404 bytes, no end yet
    std::vector<RawConnection> waiting;
    for (int i = 0; i < 2; ++i) waiting.push_back(head_read(port_, begun));
    // A whole request needs room for its head too: the oldest head begun goes.
    auto answer = raw_exchange(port_, "GET /now HTTP/1.1\r\nX-Pad: " + std::string(300, 'b') + "\r\n\r\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "GET /now ");
    auto refused = waiting[0].read_answer(5s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    // The younger one is read on: its head ends and it is answered.
    ASSERT_TRUE(waiting[1].send("\r\n\r\n"));
    auto completed = waiting[1].read_answer(5s);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->body, "GET /x ");
}

}  // namespace
