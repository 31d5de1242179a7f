/*
 * Serves each accepted connection through a stream of its own that copies every byte it hands to
 * httplib. When httplib sets up a request, the copy made since the last reset becomes that
 * request's raw head, which a handler on the same thread can read and split into header lines. The
 * socket and the turn count are kept per thread as well, so a handler can drop its own connection
 * before an answer is written.
 */
#include "fakes/recording_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace vextral::fakes {
namespace {

// Set by process_and_close_socket and kept after the connection ends, so these three describe a
// live request only while a handler runs on this thread.
thread_local std::string handled_head;
thread_local int handled_socket = -1;
thread_local int handled_turn = 0;

// An interrupted poll starts again with the full timeout. A hang-up or socket error also counts as
// ready, and the recv or send that follows then reports it.
bool wait_for(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void address_of(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                   : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // On failure, or for an address that is not IPv4, the caller's ip and port stay as they were.
    if (got != 0 || address.ss_family != AF_INET) return;
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(in.sin_port);
}

// httplib's socket stream, plus a copy of every byte handed to the server
// since the last reset: at the moment a request is set up, its head.
class RecordingStream : public httplib::Stream {
public:
    explicit RecordingStream(int fd) : fd_(fd) {}

    bool is_readable() const override { return offset_ < buffer_.size() || wait_for(fd_, POLLIN, kTimeoutMs); }
    bool is_writable() const override { return wait_for(fd_, POLLOUT, kTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override {
        // The socket is read again only once the buffer is used up, since one recv may bring more
        // than the caller asked for, even the start of the next request.
        if (offset_ == buffer_.size()) {
            if (!wait_for(fd_, POLLIN, kTimeoutMs)) return -1;
            char chunk[16384];
            auto got = ::recv(fd_, chunk, sizeof chunk, 0);
            // Zero (the peer closed) and -1 (an error) go back unchanged and leave the buffer as
            // it was.
            if (got <= 0) return got;
            buffer_.assign(chunk, static_cast<std::size_t>(got));
            offset_ = 0;
        }
        auto n = std::min(size, buffer_.size() - offset_);
        std::copy_n(buffer_.data() + offset_, n, ptr);
        // Recorded on delivery, not on arrival: body bytes that came in the same chunk as the head
        // stay out of it until httplib asks for them.
        delivered_.append(ptr, n);
        offset_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would end the test
        // process with SIGPIPE.
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }
    socket_t socket() const override { return fd_; }

    bool has_buffered() const { return offset_ < buffer_.size(); }
    // The bytes handed over since the last call.
    std::string take_delivered() { return std::exchange(delivered_, {}); }

private:
    static constexpr int kTimeoutMs = 5000;
    int fd_;
    std::string buffer_;
    std::size_t offset_ = 0;
    std::string delivered_;
};

}  // namespace

const std::string& RecordingServer::current_head() { return handled_head; }

// Closes the handled socket; /dev/null takes its number, so what httplib
// still writes and closes there goes nowhere.
void close_handled_socket() {
    // dup2 closes the socket and refills its number in one step. After a plain close another
    // thread could be given that number, and the shutdown and close at the end of the connection
    // would hit its descriptor.
    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) return;
    ::dup2(null_fd, handled_socket);
    ::close(null_fd);
}

void RecordingServer::reset_current_connection() {
    if (handled_socket < 0) return;
    linger abort{1, 0};  // closing with a zero linger sends the reset
    ::setsockopt(handled_socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close_handled_socket();
}

void RecordingServer::close_current_connection() {
    if (handled_socket < 0) return;
    ::shutdown(handled_socket, SHUT_RDWR);
    close_handled_socket();
}

int RecordingServer::current_turn() { return handled_turn; }

// The keep-alive loop of httplib's own socket handling, with the recording
// stream in place of its socket stream.
bool RecordingServer::process_and_close_socket(socket_t sock) {
    RecordingStream stream(sock);
    handled_socket = sock;
    // The loop counts up before each request, so the first one is turn 0.
    handled_turn = -1;
    bool ok = true;
    for (auto left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        ++handled_turn;
        // Wait for the next request, looking out for a stop of the server.
        auto idle_since = std::chrono::steady_clock::now();
        // Bytes already taken into the stream's buffer are invisible to poll, so a request sent
        // together with the previous one has to be noticed here.
        bool ready = stream.has_buffered();
        while (!ready && svr_sock_ != INVALID_SOCKET) {
            pollfd p{sock, POLLIN, 0};
            // Waiting in slices of 10 ms lets a stopped server be noticed soon, rather than after
            // the whole keep-alive timeout.
            int got = ::poll(&p, 1, 10);
            if (got < 0 && errno != EINTR) break;
            if (got > 0) {
                ready = true;
            } else if (std::chrono::steady_clock::now() - idle_since > std::chrono::seconds(keep_alive_timeout_sec_)) {
                break;
            }
        }
        if (!ready) break;
        (void)stream.take_delivered();
        bool closed = false;
        // The callback runs when the head has been read and the body has not, so the bytes
        // delivered since the clearing above are the head alone. On the last permitted turn
        // httplib is told to close the connection.
        ok = process_request(stream, left == 1, closed,
                             [&stream](httplib::Request&) { handled_head = stream.take_delivered(); });
        if (!ok || closed) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

// "GET / HTTP/1.1\r\nB: 2\r\nA: 1\r\n\r\n" gives (B, 2), (A, 1). Repeated names stay separate
// entries, and a head without a line break gives none.
std::vector<std::pair<std::string, std::string>> raw_header_lines(std::string_view head) {
    std::vector<std::pair<std::string, std::string>> headers;
    auto line_end = head.find("\r\n");  // after the request line
    while (line_end != std::string_view::npos) {
        auto start = line_end + 2;
        line_end = head.find("\r\n", start);
        auto line = head.substr(start, line_end == std::string_view::npos ? head.npos : line_end - start);
        if (line.empty()) break;
        auto colon = line.find(':');
        // A line without a colon is skipped, and the lines after it are still read.
        if (colon == std::string_view::npos) continue;
        auto value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return headers;
}

}  // namespace vextral::fakes
