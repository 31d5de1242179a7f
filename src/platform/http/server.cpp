#include "platform/http/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <malloc.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <list>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "net/reason_phrase.h"
#include "platform/http/request_head.h"
#include "runtime/thread_signal_stack.h"
#include "runtime/uncaught.h"

namespace vextral::platform::http {
namespace {
using TimePoint = runtime::Clock::TimePoint;
constexpr TimePoint kNever = TimePoint::max();
constexpr std::uint64_t kListenId = 0;
constexpr std::uint64_t kWakeId = 1;
// Deadlines are checked this often; it also bounds how late a stop is seen.
constexpr int kTickMs = 100;
// Connections taken per wake of the loop.
constexpr int kAcceptsPerRound = 256;
// An answer up to this size is written by the thread that made it, when the
// connection waits for nothing else: the page has it without waiting for the
// loop to wake.
constexpr std::size_t kDirectAnswer = 64 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;
// What may be read ahead of the next request while one is still answered.
constexpr std::size_t kReadAhead = 2 * kReadChunk;
// Once connections and buffers of this much in all have gone, what they held
// goes back to the system, at most once in kGiveBackEvery: the allocator
// keeps freed memory for the next ones otherwise, long after a flood.
constexpr std::size_t kGiveBackAfterReleased = 256 * 1024;
constexpr std::chrono::milliseconds kGiveBackEvery{1000};
// An answer this small goes out with its head in one write.
constexpr std::size_t kJoinedBody = 16 * 1024;
// A connection is spared this long when its own client is at its cap: calls
// that connect together must not close each other while they are still
// sending, whether their head or body has begun or not. So is a body whose
// bytes came within it, when the bodies' budget runs short: it is on its way.
constexpr std::chrono::seconds kFreshGrace{1};
// An event stream whose page reads slower than this much is not fed further.
constexpr std::size_t kStreamBacklog = 1024 * 1024;
// Connections the process may hold: its descriptor limit less what the rest of
// the program needs (database, drive requests, logs), so the bridge sheds
// before a descriptor runs out anywhere.
std::size_t connections_for_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 16;
    const auto descriptors = static_cast<std::size_t>(limit.rlim_cur);
    const auto reserve = std::max<std::size_t>(64, descriptors / 4);
    return descriptors > reserve + 8 ? descriptors - reserve : 8;
}

// The head of an answer, with its body after it when that is at most `join_up_to` bytes.
std::string answer_bytes(const Response& response, bool close, int minor_version, bool head_only,
                         std::size_t join_up_to) {
    const auto body = response.content();
    std::string bytes = fmt::format("HTTP/1.1 {} {}\r\n", response.status, net::reason_phrase(response.status));
    for (const auto& header : response.headers) bytes += fmt::format("{}: {}\r\n", header.name, header.value);
    bytes += fmt::format("Content-Length: {}\r\n", body.size());
    if (close) {
        bytes += "Connection: close\r\n";
    } else if (minor_version == 0) {
        bytes += "Connection: keep-alive\r\n";
    }
    bytes += "\r\n";
    if (!head_only && body.size() <= join_up_to) bytes.append(body);
    return bytes;
}
}  // namespace

struct ServerCore {
    struct Completion {
        std::uint64_t connection;
        std::uint64_t serial;
        Response response;
        std::string content_type;
        std::shared_ptr<StreamSource> stream;
        bool written = false;  // the answer went out whole from its own thread
        std::string unsent;    // or this much of it is still to go
    };
    // A connection that waits for its answer and nothing else.
    struct Direct {
        int fd;
        std::uint64_t serial;
    };

    std::mutex mutex;
    std::vector<Completion> completions;
    std::vector<std::uint64_t> ready_streams;
    int wake_fd = -1;
    bool stopped = false;
    std::atomic<bool> has_work{false};
    std::unordered_map<std::uint64_t, Direct> direct;

    void allow_direct(std::uint64_t connection, int fd, std::uint64_t serial) {
        std::lock_guard lock(mutex);
        direct[connection] = {fd, serial};
    }
    // Before the loop touches the connection's socket again, or closes it.
    void forbid_direct(std::uint64_t connection) {
        std::lock_guard lock(mutex);
        direct.erase(connection);
    }
    void forbid_all_direct() {
        std::lock_guard lock(mutex);
        direct.clear();
    }

    // Writes a small kept-alive answer on the caller's thread when the
    // connection allows it; else hands the answer to the loop.
    void answer(std::uint64_t connection, std::uint64_t serial, Response response) {
        std::lock_guard lock(mutex);
        if (stopped) return;
        auto it = direct.find(connection);
        Completion completion{connection, serial, {}, {}, {}};
        if (it != direct.end() && it->second.serial == serial && !response.close &&
            response.content().size() <= kDirectAnswer) {
            auto bytes = answer_bytes(response, false, 1, false, kDirectAnswer);
            // Under the lock: the loop closes the socket only after forbid_direct().
            auto sent = ::send(it->second.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            direct.erase(it);
            if (sent > 0) {
                completion.written = static_cast<std::size_t>(sent) == bytes.size();
                if (!completion.written) completion.unsent = bytes.substr(static_cast<std::size_t>(sent));
                completions.push_back(std::move(completion));
                has_work = true;
                wake_locked();
                return;
            }
        }
        completion.response = std::move(response);
        completions.push_back(std::move(completion));
        has_work = true;
        wake_locked();
    }

    void post(Completion completion) {
        std::lock_guard lock(mutex);
        if (stopped) return;
        completions.push_back(std::move(completion));
        has_work = true;
        wake_locked();
    }
    void stream_ready(std::uint64_t connection) {
        std::lock_guard lock(mutex);
        if (stopped) return;
        ready_streams.push_back(connection);
        has_work = true;
        wake_locked();
    }
    void wake() {
        std::lock_guard lock(mutex);
        wake_locked();
    }

private:
    // Under the lock, so the descriptor is never written after it was closed.
    void wake_locked() {
        if (wake_fd < 0) return;
        std::uint64_t one = 1;
        (void)!::write(wake_fd, &one, sizeof one);
    }
};

Responder::Responder(std::shared_ptr<ServerCore> core, std::uint64_t connection, std::uint64_t serial)
    : core_(std::move(core)), connection_(connection), serial_(serial) {}

void Responder::respond(Response response) const { core_->answer(connection_, serial_, std::move(response)); }

void Responder::stream(std::string content_type, std::shared_ptr<StreamSource> source) const {
    core_->post({connection_, serial_, {}, std::move(content_type), std::move(source)});
}

namespace {

enum class Phase { Head, Body, Waiting, Writing, Streaming };

// A piece of an answer: owned bytes or a view of embedded ones.
struct Segment {
    std::string owned;
    std::string_view view;
    std::size_t offset = 0;

    std::string_view rest() const { return (view.data() ? view : std::string_view(owned)).substr(offset); }
};

// The pieces still to be written, in order. Empty, it holds no memory: most
// connections wait with nothing to write, and a flood holds thousands of them.
class Outbox {
public:
    bool empty() const { return first_ == pieces_.size(); }
    Segment& front() { return pieces_[first_]; }
    void push_back(Segment segment) { pieces_.push_back(std::move(segment)); }
    void pop_front() {
        if (++first_ < pieces_.size()) return;
        std::vector<Segment>().swap(pieces_);
        first_ = 0;
    }

private:
    std::vector<Segment> pieces_;
    std::size_t first_ = 0;
};

// Connections in the order they began to wait for something: the one that
// has waited longest is found at once, however many there are.
using WaitOrder = std::list<std::uint64_t>;

struct Connection {
    std::uint64_t id = 0;
    int fd = -1;
    std::uint32_t client = 0;
    Phase phase = Phase::Head;
    TimePoint since{};  // start of the phase: who waits longest is evicted first
    TimePoint deadline = kNever;
    std::string in;     // the head being read, and whatever followed it
    Request request;
    std::size_t body_expected = 0;
    std::optional<TimePoint> body_bytes_at;  // when bytes of the body last came
    std::optional<WaitOrder::iterator> head_wait;  // its place among heads begun
    std::optional<WaitOrder::iterator> body_wait;  // its place among bodies awaited
    std::uint64_t serial = 0;
    std::uint64_t accept_round = 0;  // the round of the loop that took it in
    std::size_t body_reserved = 0;   // of the server's budget for bodies being read
    int minor_version = 1;
    bool keep_alive = true;
    bool head_only = false;
    bool peer_closed = false;
    bool close_after_write = false;
    Outbox out;
    std::size_t out_bytes = 0;
    std::shared_ptr<StreamSource> stream;
    bool stream_ended = false;
    std::uint32_t interest = 0;
};

bool expects_continue(const Request& request) {
    const auto* expect = request.header("Expect");
    return expect && equals_ignoring_case(*expect, "100-continue");
}

// A connection joins the back of `order` when it begins to wait, and leaves it when it stops.
void keep_place(WaitOrder& order, std::optional<WaitOrder::iterator>& place, std::uint64_t id, bool waits) {
    if (waits && !place) {
        place = order.insert(order.end(), id);
    } else if (!waits && place) {
        order.erase(*place);
        place.reset();
    }
}

// Appends `bytes` to a body that is to hold `most` bytes in all; its buffer
// never grows past that, the room its budget granted.
void append_within(std::string& body, std::string_view bytes, std::size_t most) {
    const auto wanted = body.size() + bytes.size();
    if (wanted > body.capacity()) {
        std::string grown;
        grown.reserve(std::min(most, std::max(wanted, 2 * body.capacity())));
        grown.append(body);
        body.swap(grown);
    }
    body.append(bytes);
}

Response plain_answer(int status, std::string_view text) {
    Response response;
    response.status = status;
    response.set_header("Content-Type", "text/plain; charset=utf-8");
    response.body = std::string(text);
    response.close = true;
    return response;
}

}  // namespace

struct Server::Loop {
    ServerOptions options;
    ServerHandlers handlers;
    HeadLimits limits;
    std::shared_ptr<ServerCore> core = std::make_shared<ServerCore>();
    int epoll_fd = -1;
    int listen_fd = -1;
    int spare_fd = -1;  // given up to shed a connection when descriptors run out
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
    std::unordered_map<std::uint32_t, std::size_t> per_client;
    std::size_t max_connections = 0;  // for the whole process, below its descriptor limit
    std::uint64_t next_id = 2;
    std::uint64_t accept_round = 0;
    std::size_t body_bytes_reserved = 0;  // bodies being read, all connections together
    std::size_t head_bytes_held = 0;      // heads being read and bytes read ahead, all together
    WaitOrder heads_begun;                // connections with part of a head read, oldest first
    WaitOrder bodies_awaited;             // connections waiting for their body, oldest first
    std::vector<char> scratch = std::vector<char>(kReadChunk);  // every read lands here first
    std::size_t released_since_give_back = 0;  // bytes of connections and buffers gone
    TimePoint given_back_at{};
    std::atomic<std::size_t> open_count{0};
    std::atomic<bool> stop_requested{false};
    std::chrono::milliseconds grace{0};
    bool stopping = false;

    TimePoint now() const { return options.clock->now(); }

    void run();
    void accept_all();
    bool make_room(std::uint32_t client);
    // `fresh_after`: connections taken in later that have sent nothing are
    // spared; by default none is, so the process cap still finds room.
    bool shed_one(std::optional<std::uint32_t> client, TimePoint fresh_after = TimePoint::max());
    void on_event(Connection& c, std::uint32_t events);
    void read_more(Connection& c);
    void read_ahead(Connection& c);
    // Keeps `c`'s bytes of a head (or read ahead of one) in the budget of all heads.
    void hold_in(Connection& c, std::string_view bytes);
    void drop_in(Connection& c, std::size_t count);
    // Room for `bytes` more of a head, made by refusing the heads begun
    // longest ago; false when `c` itself was the oldest and went.
    [[nodiscard]] bool make_head_room(Connection& c, std::size_t bytes);
    // Room in the bodies' budget, made by refusing connections that wait for
    // a body of which nothing comes; false when it could not be made.
    [[nodiscard]] bool make_body_room(std::size_t length);
    // A body of which bytes came lately is on its way, and is never refused for room.
    bool receiving_body(const Connection& c) const;
    void refuse_for_room(Connection& c);
    // Keeps `c`'s places among the heads begun and the bodies awaited in step with its phase.
    void track_waiting(Connection& c);
    void give_back_memory();
    void advance(Connection& c);
    void take_head(Connection& c);
    void dispatch(Connection& c);
    void send(Connection& c, Response response);
    void start_stream(Connection& c, const std::string& content_type, std::shared_ptr<StreamSource> source);
    void pull_stream(Connection& c);
    void flush(Connection& c);
    void queue(Connection& c, Segment segment);
    // What the loop waits for on `c` in its phase; `blocked`: a write could not finish.
    void watch(Connection& c, bool blocked = false);
    void close(Connection& c);
    [[nodiscard]] bool body_fits(std::size_t length) const;
    void release_body(Connection& c);
    // Runs `step` for connection `id`; a step that runs out of memory costs
    // that connection only, never the loop and the calls of everyone else.
    template <typename Step>
    void guarded(std::uint64_t id, Step&& step);
    void drain_core();
    void sweep();
    void begin_stop();
    bool answers_pending() const;
    Connection* find(std::uint64_t id) {
        auto it = connections.find(id);
        return it == connections.end() ? nullptr : it->second.get();
    }
};

void Server::Loop::run() {
    runtime::ThreadSignalStack signal_stack;
    epoll_event events[128];
    auto stop_by = std::chrono::steady_clock::time_point::max();
    for (;;) {
        int count = ::epoll_wait(epoll_fd, events, 128, kTickMs);
        bool accepts = false;
        for (int i = 0; i < count; ++i) {
            const auto id = events[i].data.u64;
            if (id == kListenId) {
                accepts = true;
            } else if (id == kWakeId) {
                std::uint64_t ignored;
                (void)!::read(core->wake_fd, &ignored, sizeof ignored);
            } else {
                guarded(id, [&](Connection& c) { on_event(c, events[i].events); });
            }
        }
        // New connections after what the open ones sent: a call whose request
        // is already here is read, and no longer waits to be shed for room.
        if (accepts) accept_all();
        drain_core();
        if (stop_requested.load() && !stopping) {
            begin_stop();
            stop_by = std::chrono::steady_clock::now() + grace;
        }
        sweep();
        if (stopping && (!answers_pending() || std::chrono::steady_clock::now() >= stop_by)) break;
    }
    {
        std::lock_guard lock(core->mutex);
        core->stopped = true;
        for (auto& completion : core->completions) {
            if (completion.stream) completion.stream->close();
        }
        core->completions.clear();
        ::close(core->wake_fd);
        core->wake_fd = -1;
    }
    std::vector<Connection*> all;
    for (auto& [id, c] : connections) all.push_back(c.get());
    for (auto* c : all) close(*c);
    for (int* fd : {&listen_fd, &spare_fd, &epoll_fd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

template <typename Step>
void Server::Loop::guarded(std::uint64_t id, Step&& step) {
    try {
        if (auto* c = find(id)) step(*c);
    } catch (const std::bad_alloc&) {
        if (auto* c = find(id)) close(*c);
    }
}

void Server::Loop::accept_all() {
    // A bounded round: the loop must get back to its deadlines and to a stop
    // however fast connections come.
    ++accept_round;
    for (int round = 0; round < kAcceptsPerRound && !stopping && !stop_requested.load(); ++round) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            if ((errno == EMFILE || errno == ENFILE) && spare_fd >= 0) {
                // Out of descriptors: take the connection off the queue and drop it,
                // or the listening socket would stay ready and spin the loop. The
                // kernel says EMFILE before it looks at the queue, so an empty
                // queue ends the round too.
                ::close(spare_fd);
                int shed = ::accept(listen_fd, nullptr, nullptr);
                if (shed >= 0) ::close(shed);
                spare_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (shed >= 0) continue;
            }
            return;
        }
        const std::uint32_t client = address.sin_addr.s_addr;
        if (!make_room(client)) {
            ::close(fd);
            continue;
        }
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::unique_ptr<Connection> connection;
        try {
            connection = std::make_unique<Connection>();
        } catch (const std::bad_alloc&) {
            ::close(fd);
            continue;
        }
        auto& c = *connection;
        c.id = next_id++;
        c.fd = fd;
        c.client = client;
        c.accept_round = accept_round;
        c.since = now();
        c.deadline = c.since + options.idle_timeout;
        epoll_event event{};
        event.events = c.interest = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = c.id;
        if (::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        ++per_client[client];
        ++open_count;
        connections.emplace(c.id, std::move(connection));
    }
}

// A client at its cap gives up one of its own connections; a client whose
// connections all wait for answers takes one more all the same (calls stalled
// on the drive must not lock the page out), within the process's cap, where
// any client's connection may go. False: nothing could go, the new one is refused.
bool Server::Loop::make_room(std::uint32_t client) {
    if (auto it = per_client.find(client); it != per_client.end() && it->second >= options.max_connections_per_client) {
        shed_one(client, now() - kFreshGrace);
    }
    return connections.size() < max_connections || shed_one(std::nullopt);
}

// The connection that only waits for (the rest of) a request and costs least
// to lose: a kept-alive one idle after its answers before a new one, one with
// a head begun or one whose body is late, the oldest first. One taken in by
// this very round of accepts is spared: it has had no turn to be read, and
// calls that connect together must not close each other (for a client at its
// own cap, one younger than kFreshGrace is spared too, whatever it has
// sent). One that is answered or streaming is never taken.
bool Server::Loop::shed_one(std::optional<std::uint32_t> client, TimePoint fresh_after) {
    Connection* victim = nullptr;
    auto rank = [](const Connection& c) {
        const bool idle_after_answers = c.phase == Phase::Head && c.serial > 0 && c.in.empty();
        return std::tuple(!idle_after_answers, c.since, c.id);
    };
    for (auto& [id, c] : connections) {
        if (c->phase != Phase::Head && c->phase != Phase::Body) continue;
        if (c->accept_round == accept_round || (client && c->client != *client)) continue;
        if (c->since > fresh_after) continue;
        if (!victim || rank(*c) < rank(*victim)) victim = c.get();
    }
    if (!victim) return false;
    close(*victim);
    return true;
}

void Server::Loop::on_event(Connection& c, std::uint32_t events) {
    if (events & (EPOLLERR | EPOLLHUP)) return close(c);
    const auto id = c.id;
    if (events & EPOLLIN) {
        if (c.phase == Phase::Head || c.phase == Phase::Body) {
            read_more(c);
        } else if (c.phase == Phase::Waiting || c.phase == Phase::Writing) {
            read_ahead(c);
        }
        if (!find(id)) return;
    }
    if (events & EPOLLRDHUP) {
        if (c.phase == Phase::Streaming) return close(c);  // the page has gone
        if ((c.phase == Phase::Waiting || c.phase == Phase::Writing) && (events & EPOLLIN) == 0) {
            // The answer is still written: a peer that only shut its sending side reads it.
            if (c.phase == Phase::Waiting) core->forbid_direct(c.id);
            c.peer_closed = true;
            c.close_after_write = true;
            watch(c);
        }
    }
    if ((events & EPOLLOUT) && find(id)) flush(c);
}

// Bytes are read into the loop's own buffer and kept only as they come: a
// connection that has sent a few bytes holds a few bytes.
void Server::Loop::read_more(Connection& c) {
    const auto id = c.id;
    for (int round = 0; round < 16; ++round) {
        std::size_t room = kReadChunk;
        if (c.phase == Phase::Body) room = std::min(room, c.body_expected - c.request.body.size());
        // A head is read up to its bound and a little past it, enough to tell it is too large.
        if (c.phase == Phase::Head) {
            const std::size_t head_room = limits.max_head + kReadChunk;
            room = c.in.size() < head_room ? std::min(room, head_room - c.in.size()) : 0;
        }
        if (room == 0) break;
        ssize_t got = ::recv(c.fd, scratch.data(), room, 0);
        if (got > 0) {
            const std::string_view bytes(scratch.data(), static_cast<std::size_t>(got));
            if (c.phase == Phase::Body) {
                append_within(c.request.body, bytes, c.body_expected);
                c.body_bytes_at = now();
            } else {
                if (!make_head_room(c, bytes.size())) return;
                // The first byte of a request starts the clock of its head.
                if (c.in.empty()) c.deadline = now() + options.header_timeout;
                hold_in(c, bytes);
            }
            if (bytes.size() < room) break;
            continue;
        }
        if (got == 0) {
            c.peer_closed = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return close(c);
    }
    advance(c);
    if (!find(id)) return;
    track_waiting(c);
    // A request cut short by the peer will never complete.
    if (c.peer_closed && (c.phase == Phase::Head || c.phase == Phase::Body)) close(c);
}

// Bytes that arrive while a request is answered belong to the next one; they
// wait in `in`, up to a bound, so the loop need not stop watching the socket.
// They may take half of the heads' budget at most: the rest stays for heads.
void Server::Loop::read_ahead(Connection& c) {
    while (c.in.size() < kReadAhead && head_bytes_held < options.max_buffered_head_bytes / 2) {
        const std::size_t room = std::min(kReadAhead - c.in.size(), options.max_buffered_head_bytes / 2 - head_bytes_held);
        ssize_t got = ::recv(c.fd, scratch.data(), room, 0);
        if (got > 0) {
            hold_in(c, std::string_view(scratch.data(), static_cast<std::size_t>(got)));
            continue;
        }
        if (got == 0) {
            if (c.phase == Phase::Waiting) core->forbid_direct(c.id);
            c.peer_closed = true;
            c.close_after_write = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return close(c);
    }
    watch(c);
}

void Server::Loop::hold_in(Connection& c, std::string_view bytes) {
    c.in.append(bytes);
    head_bytes_held += bytes.size();
}

// What is left of a large buffer once its head is taken goes back.
void Server::Loop::drop_in(Connection& c, std::size_t count) {
    count = std::min(count, c.in.size());
    c.in.erase(0, count);
    head_bytes_held -= count;
    const auto held = c.in.capacity();
    if (c.in.empty()) {
        std::string().swap(c.in);
    } else if (c.in.capacity() > 2 * c.in.size() + kJoinedBody) {
        c.in.shrink_to_fit();
    }
    released_since_give_back += held - c.in.capacity();
}

bool Server::Loop::make_head_room(Connection& c, std::size_t bytes) {
    while (head_bytes_held + bytes > options.max_buffered_head_bytes) {
        auto* oldest = heads_begun.empty() ? &c : find(heads_begun.front());
        if (!oldest || oldest == &c) {
            refuse_for_room(c);
            return false;
        }
        refuse_for_room(*oldest);
    }
    return true;
}

bool Server::Loop::receiving_body(const Connection& c) const {
    return c.body_bytes_at && *c.body_bytes_at + kFreshGrace > now();
}

// A connection waiting for a body of which nothing has come lately costs its
// sender nothing to hold, so such waiters go first, the oldest first, when a
// request needs their room: the page's calls always get in.
bool Server::Loop::make_body_room(std::size_t length) {
    for (auto it = bodies_awaited.begin(); !body_fits(length) && it != bodies_awaited.end();) {
        auto* waiting = find(*it++);  // the victim leaves the order, the iterator has moved on
        if (waiting && !receiving_body(*waiting)) refuse_for_room(*waiting);
    }
    return body_fits(length);
}

void Server::Loop::refuse_for_room(Connection& c) {
    drop_in(c, c.in.size());
    send(c, plain_answer(503, net::reason_phrase(503)));
}

void Server::Loop::track_waiting(Connection& c) {
    keep_place(heads_begun, c.head_wait, c.id, c.phase == Phase::Head && !c.in.empty());
    keep_place(bodies_awaited, c.body_wait, c.id, c.phase == Phase::Body);
}

void Server::Loop::advance(Connection& c) {
    if (c.phase == Phase::Head && !c.in.empty()) take_head(c);
    if (c.phase == Phase::Body && c.request.body.size() >= c.body_expected) dispatch(c);
}

void Server::Loop::take_head(Connection& c) {
    auto parsed = parse_head(c.in, limits);
    if (std::holds_alternative<IncompleteHead>(parsed)) return;
    if (auto* bad = std::get_if<BadRequest>(&parsed)) {
        return send(c, plain_answer(bad->status, net::reason_phrase(bad->status)));
    }
    auto& head = std::get<Head>(parsed);
    c.request = std::move(head.request);
    drop_in(c, head.size);
    ++c.serial;
    c.minor_version = c.request.minor_version;
    c.keep_alive = wants_keep_alive(c.request);
    c.head_only = c.request.method == "HEAD";
    std::optional<Response> refusal;
    try {
        refusal = handlers.check(c.request);
    } catch (...) {
        runtime::report_uncaught("bridge request check", std::current_exception());
        refusal = plain_answer(500, "Internal Server Error");
    }
    if (refusal) {
        refusal->close = true;  // its body, if any, is never read
        return send(c, std::move(*refusal));
    }
    auto length = body_length(c.request);
    if (!length) return send(c, plain_answer(length.error().status, net::reason_phrase(length.error().status)));
    if (*length > options.max_body_bytes) return send(c, plain_answer(413, net::reason_phrase(413)));
    // A body that came whole with its head is held already. Any other takes
    // its room from the budget of all connections before a byte of it is
    // read: many large bodies at once wait for none of it.
    if (*length > c.in.size()) {
        if (!make_body_room(*length)) return send(c, plain_answer(503, net::reason_phrase(503)));
        body_bytes_reserved += *length;
        c.body_reserved = *length;
    }
    c.body_expected = *length;
    c.body_bytes_at.reset();
    if (*length > c.in.size() && expects_continue(c.request)) {
        const auto id = c.id;
        queue(c, {std::string("HTTP/1.1 100 Continue\r\n\r\n"), {}, 0});
        flush(c);
        if (!find(id)) return;
    }
    const auto take = std::min(c.body_expected, c.in.size());
    c.request.body.assign(c.in, 0, take);
    drop_in(c, take);
    if (take > 0) c.body_bytes_at = now();
    c.phase = Phase::Body;
    c.since = now();
    c.deadline = c.since + options.body_timeout;
    track_waiting(c);
}

void Server::Loop::dispatch(Connection& c) {
    release_body(c);
    c.phase = Phase::Waiting;
    c.deadline = kNever;
    c.since = now();
    track_waiting(c);
    watch(c);
    if (c.keep_alive && !c.head_only && !c.peer_closed && !stopping) core->allow_direct(c.id, c.fd, c.serial);
    Responder responder(core, c.id, c.serial);
    try {
        handlers.handle(std::move(c.request), responder);
    } catch (...) {
        runtime::report_uncaught("bridge request", std::current_exception());
        responder.respond(plain_answer(500, "Internal Server Error"));
    }
    c.request = Request{};
}

void Server::Loop::send(Connection& c, Response response) {
    release_body(c);
    c.close_after_write = c.close_after_write || response.close || !c.keep_alive || stopping || c.peer_closed;
    const auto body_size = response.content().size();
    auto head = answer_bytes(response, c.close_after_write, c.minor_version, c.head_only, kJoinedBody);
    c.phase = Phase::Writing;
    c.deadline = now() + options.write_timeout;
    track_waiting(c);
    if (!c.head_only && body_size > kJoinedBody) {
        queue(c, {std::move(head), {}, 0});
        if (response.static_body.data()) {
            queue(c, {{}, response.static_body, 0});
        } else {
            queue(c, {std::move(response.body), {}, 0});
        }
        return flush(c);
    }
    queue(c, {std::move(head), {}, 0});
    flush(c);
}

void Server::Loop::start_stream(Connection& c, const std::string& content_type, std::shared_ptr<StreamSource> source) {
    c.phase = Phase::Streaming;
    c.stream = std::move(source);
    c.deadline = kNever;
    queue(c, {fmt::format("HTTP/1.1 200 OK\r\nContent-Type: {}\r\nCache-Control: no-store\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n",
                          content_type),
              {},
              0});
    c.stream->on_ready([core = core, id = c.id] { core->stream_ready(id); });
    watch(c);
    pull_stream(c);
}

void Server::Loop::pull_stream(Connection& c) {
    if (c.phase != Phase::Streaming || c.stream_ended || c.out_bytes > kStreamBacklog) return;
    std::string chunk;
    bool alive = c.stream->pull(chunk, now());
    if (!chunk.empty()) queue(c, {fmt::format("{:x}\r\n{}\r\n", chunk.size(), chunk), {}, 0});
    if (!alive) {
        c.stream_ended = true;
        queue(c, {std::string("0\r\n\r\n"), {}, 0});
    }
    if (!c.out.empty()) flush(c);
}

void Server::Loop::queue(Connection& c, Segment segment) {
    c.out_bytes += segment.rest().size();
    c.out.push_back(std::move(segment));
}

void Server::Loop::flush(Connection& c) {
    while (!c.out.empty()) {
        auto& segment = c.out.front();
        auto rest = segment.rest();
        ssize_t sent = ::send(c.fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            segment.offset += static_cast<std::size_t>(sent);
            c.out_bytes -= static_cast<std::size_t>(sent);
            if (segment.offset == (segment.view.data() ? segment.view.size() : segment.owned.size())) c.out.pop_front();
            c.deadline = now() + options.write_timeout;
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return watch(c, true);
        return close(c);
    }
    if (c.phase == Phase::Streaming) {
        if (c.stream_ended) return close(c);
        c.deadline = kNever;
        watch(c);
        pull_stream(c);  // what was held back while the page read slowly
        return;
    }
    if (c.phase != Phase::Writing) return watch(c);  // a 100 Continue went out; the body comes next
    if (c.close_after_write) return close(c);
    c.phase = Phase::Head;
    c.since = now();
    c.deadline = c.since + (c.in.empty() ? options.idle_timeout : options.header_timeout);
    track_waiting(c);
    watch(c);
    advance(c);  // a request that came in behind the last one
}

void Server::Loop::watch(Connection& c, bool blocked) {
    std::uint32_t interest = 0;
    switch (c.phase) {
        case Phase::Head:
        case Phase::Body: interest = EPOLLIN | EPOLLRDHUP; break;
        case Phase::Waiting:
        case Phase::Writing:
            // Watched as before, so answering costs no change of the watch.
            if (!c.peer_closed) interest = c.in.size() < kReadAhead ? EPOLLIN | EPOLLRDHUP : EPOLLRDHUP;
            break;
        case Phase::Streaming: interest = EPOLLRDHUP; break;
    }
    if (blocked) interest |= EPOLLOUT;
    if (c.interest == interest) return;
    epoll_event event{};
    event.events = interest;
    event.data.u64 = c.id;
    ::epoll_ctl(epoll_fd, EPOLL_CTL_MOD, c.fd, &event);
    c.interest = interest;
}

bool Server::Loop::body_fits(std::size_t length) const {
    auto budget = options.max_buffered_body_bytes;
    if (length > options.small_body_bytes) budget -= std::min(options.kept_for_small_bodies, budget);
    return length <= budget - std::min(body_bytes_reserved, budget);
}

void Server::Loop::release_body(Connection& c) {
    body_bytes_reserved -= c.body_reserved;
    c.body_reserved = 0;
}

void Server::Loop::close(Connection& c) {
    release_body(c);
    if (c.phase == Phase::Waiting) core->forbid_direct(c.id);
    drop_in(c, c.in.size());
    keep_place(heads_begun, c.head_wait, c.id, false);
    keep_place(bodies_awaited, c.body_wait, c.id, false);
    released_since_give_back += sizeof(Connection) + c.request.body.capacity();
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    if (c.stream) c.stream->close();
    if (auto it = per_client.find(c.client); it != per_client.end() && --it->second == 0) per_client.erase(it);
    --open_count;
    connections.erase(c.id);
}

void Server::Loop::drain_core() {
    std::vector<ServerCore::Completion> completions;
    std::vector<std::uint64_t> ready;
    {
        std::lock_guard lock(core->mutex);
        completions.swap(core->completions);
        ready.swap(core->ready_streams);
        core->has_work = false;
    }
    for (auto& completion : completions) {
        auto* waiting = find(completion.connection);
        if (!waiting || waiting->serial != completion.serial || waiting->phase != Phase::Waiting) {
            if (completion.stream) completion.stream->close();
            continue;
        }
        guarded(completion.connection, [&](Connection& c) {
            if (completion.stream) {
                start_stream(c, completion.content_type, std::move(completion.stream));
            } else if (completion.written || !completion.unsent.empty()) {
                c.phase = Phase::Writing;
                c.deadline = now() + options.write_timeout;
                if (!completion.unsent.empty()) queue(c, {std::move(completion.unsent), {}, 0});
                flush(c);
            } else {
                send(c, std::move(completion.response));
            }
        });
    }
    for (auto id : ready) guarded(id, [&](Connection& c) { pull_stream(c); });
}

void Server::Loop::give_back_memory() {
    const auto at = now();
    if (released_since_give_back < kGiveBackAfterReleased || at - given_back_at < kGiveBackEvery) return;
    connections.rehash(0);
    ::malloc_trim(0);
    released_since_give_back = 0;
    given_back_at = at;
}

void Server::Loop::sweep() {
    give_back_memory();
    const auto at = now();
    std::vector<std::uint64_t> ids;
    ids.reserve(connections.size());
    for (auto& [id, c] : connections) ids.push_back(id);
    for (auto id : ids) {
        guarded(id, [&](Connection& c) {
            if (c.phase == Phase::Streaming) pull_stream(c);  // keep-alive lines
        });
        guarded(id, [&](Connection& c) {
            if (c.deadline > at) return;
            if ((c.phase == Phase::Head && !c.in.empty()) || c.phase == Phase::Body) {
                send(c, plain_answer(408, net::reason_phrase(408)));  // the head or body came too slowly
            } else {
                close(c);
            }
        });
    }
}

void Server::Loop::begin_stop() {
    stopping = true;
    core->forbid_all_direct();  // what is still answered says the connection closes
    if (listen_fd >= 0) {
        ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, listen_fd, nullptr);
        ::close(listen_fd);
        listen_fd = -1;
    }
    std::vector<Connection*> all;
    for (auto& [id, c] : connections) all.push_back(c.get());
    for (auto* c : all) {
        if (c->phase == Phase::Head || c->phase == Phase::Body) {
            close(*c);
        } else if (c->phase == Phase::Streaming) {
            // What the stream still holds goes out, then its end, whatever the source says.
            const auto id = c->id;
            c->stream->close();
            pull_stream(*c);
            if (find(id) && !c->stream_ended) {
                c->stream_ended = true;
                queue(*c, {std::string("0\r\n\r\n"), {}, 0});
                flush(*c);
            }
        } else {
            c->close_after_write = true;
        }
    }
}

bool Server::Loop::answers_pending() const {
    for (const auto& [id, c] : connections) {
        if (c->phase == Phase::Waiting || c->phase == Phase::Writing || c->phase == Phase::Streaming) return true;
    }
    return false;
}

Server::Server(ServerOptions options, ServerHandlers handlers) : loop_(std::make_unique<Loop>()) {
    loop_->options = std::move(options);
    loop_->handlers = std::move(handlers);
}

Server::~Server() {
    stop(std::chrono::milliseconds(0));
    // Bound but never started.
    if (loop_->listen_fd >= 0) ::close(loop_->listen_fd);
    if (loop_->epoll_fd >= 0) ::close(loop_->epoll_fd);
    if (loop_->spare_fd >= 0) ::close(loop_->spare_fd);
    std::lock_guard lock(loop_->core->mutex);
    if (loop_->core->wake_fd >= 0) ::close(loop_->core->wake_fd);
    loop_->core->wake_fd = -1;
}

std::expected<std::uint16_t, int> Server::bind(std::uint16_t port) {
    auto& loop = *loop_;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno);
    // SO_REUSEADDR only: SO_REUSEPORT would let a second program share the
    // port and take half the requests.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        int error = errno;
        ::close(fd);
        return std::unexpected(error);
    }
    loop.listen_fd = fd;
    loop.max_connections = loop.options.max_connections ? loop.options.max_connections : connections_for_descriptor_limit();
    loop.epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    loop.core->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    loop.spare_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    for (auto [descriptor, id] : {std::pair{fd, kListenId}, std::pair{loop.core->wake_fd, kWakeId}}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = id;
        ::epoll_ctl(loop.epoll_fd, EPOLL_CTL_ADD, descriptor, &event);
    }
    return ntohs(address.sin_port);
}

void Server::start() {
    if (!thread_.joinable() && loop_->listen_fd >= 0) thread_ = std::thread([this] { loop_->run(); });
}

void Server::stop(std::chrono::milliseconds grace) {
    if (!thread_.joinable()) return;
    loop_->grace = grace;
    loop_->stop_requested = true;
    loop_->core->wake();
    thread_.join();
}

std::size_t Server::connection_count() const { return loop_->open_count.load(); }

}  // namespace vextral::platform::http
