#pragma once
// The bridge's HTTP/1.1 server: one thread with epoll serves every
// connection, so no connection holds a thread while it sends its head slowly,
// sits idle, waits for a command's answer or keeps an event stream open.
//   - A request's head must arrive within a few seconds, and its body too;
//     an idle kept-alive connection is closed after a few seconds.
//   - Each client (peer address), and the process as a whole, holds a bounded
//     number of connections: one more closes a connection that is only
//     waiting for (the rest of) a request, idle ones first, then the oldest,
//     to make room.
//   - The heads being read, and the bodies, are bounded in all: a head
//     holds what has arrived of it, the oldest heads go when their budget
//     is spent; a body's room is granted before it is read, taken from
//     connections whose bodies do not come when it runs short; a connection
//     that runs out of memory is closed, never the loop. What a flood of
//     connections held goes back to the system once they have closed.
//     Connections whose calls are being answered are never closed for room,
//     and a client whose connections all wait for answers still gets one
//     more: the page gets in while its calls wait on the drive.
//   - Handlers answer through a Responder, from any thread, whenever they are
//     done; the loop writes the answer. Long answers (the event stream) are
//     pulled from a StreamSource whenever it says it has more.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/http/http_message.h"
#include "runtime/clock.h"

namespace vextral::platform::http {

struct ServerOptions {
    std::chrono::milliseconds header_timeout{5000};  // the whole head of a request
    std::chrono::milliseconds body_timeout{10000};   // the whole body, once the head is in
    std::chrono::milliseconds idle_timeout{5000};    // a kept-alive connection with nothing sent
    std::chrono::milliseconds write_timeout{30000};  // an answer the peer does not take
    std::size_t max_body_bytes = 64 * 1024 * 1024;
    // The heads being read on all connections together (a head is read into
    // a buffer that grows with what arrives); past it, the heads begun
    // longest ago are refused (503) to make room.
    std::size_t max_buffered_head_bytes = 8 * 1024 * 1024;
    // The bodies being read on all connections together. A request whose body
    // does not fit first takes the room of connections waiting for bodies of
    // which nothing has come lately, the oldest first; if that is not enough,
    // it is refused (503) before any of its body is read. A body that came
    // whole with its head needs no room.
    std::size_t max_buffered_body_bytes = 128 * 1024 * 1024;
    // Of that budget, the last part is kept for bodies no larger than
    // `small_body_bytes` (every ordinary call of the page), so large bodies
    // being read never turn those calls away.
    std::size_t kept_for_small_bodies = 8 * 1024 * 1024;
    std::size_t small_body_bytes = 64 * 1024;
    std::size_t max_connections_per_client = 256;
    // For the whole process; 0: taken from its descriptor limit at bind().
    std::size_t max_connections = 0;
    // Deadlines are read on this clock at every tick of the loop.
    std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
};

// A body that goes on (the event stream), pulled by the loop.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    // Appends what is ready to `out`; false once the stream has ended (after
    // what it appended).
    virtual bool pull(std::string& out, runtime::Clock::TimePoint now) = 0;
    // `wake` is to be called, from any thread, whenever pull() has more.
    virtual void on_ready(std::function<void()> wake) = 0;
    // The connection is gone or the server stops.
    virtual void close() = 0;
};

struct ServerCore;

// Answers one request, once, from any thread. Answers after the connection
// has gone, or after the server stopped, are dropped.
class Responder {
public:
    Responder(std::shared_ptr<ServerCore> core, std::uint64_t connection, std::uint64_t serial);

    void respond(Response response) const;
    // A 200 answer whose body is the stream, sent as `content_type`, chunked.
    void stream(std::string content_type, std::shared_ptr<StreamSource> source) const;

private:
    std::shared_ptr<ServerCore> core_;
    std::uint64_t connection_;
    std::uint64_t serial_;
};

struct ServerHandlers {
    // Runs once the head is in, before the body is read: an answer refuses
    // the request, and its body is never read (the connection then closes).
    // It is where a request that takes no body refuses one.
    std::function<std::optional<Response>(const Request&)> check;
    // The whole request, on the loop's thread: must not block; answers now or later.
    std::function<void(Request, Responder)> handle;
};

class Server {
public:
    Server(ServerOptions options, ServerHandlers handlers);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds 127.0.0.1:`port` (0: any free port); the port bound, or the errno
    // of the failure. Connections wait in the backlog until start().
    [[nodiscard]] std::expected<std::uint16_t, int> bind(std::uint16_t port);
    // Runs the loop on a thread of its own.
    void start();
    // Takes no connection any more and ends every stream, gives answers in
    // flight up to `grace`, then closes everything and ends the loop.
    void stop(std::chrono::milliseconds grace);

    // Connections open right now (for tests and benchmarks).
    std::size_t connection_count() const;

private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace vextral::platform::http
