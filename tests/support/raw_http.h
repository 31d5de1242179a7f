#pragma once
// Plain TCP to a loopback port, for requests no HTTP library would send (no
// Host, a head sent a byte at a time, a chunked body) and for holding many
// connections open at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vextral::testing {

struct RawAnswer {
    int status = 0;
    std::string head;  // status line and headers, up to the blank line
    std::string body;  // by Content-Length, or up to the close

    // The value of the first header of that name, or empty.
    std::string header(std::string_view name) const;
};

class RawConnection {
public:
    // Connects at once (the kernel takes it into the backlog even if nobody
    // accepts), from the loopback address `source` when one is given.
    explicit RawConnection(std::uint16_t port, const std::string& source = {});
    ~RawConnection();
    RawConnection(RawConnection&& other) noexcept;
    RawConnection& operator=(RawConnection&& other) noexcept;
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    // False once the peer no longer takes bytes.
    bool send(std::string_view bytes);
    // One answer; none when the time ran out or the connection ended before a
    // whole one. The answer to a HEAD request has no body whatever its length says.
    std::optional<RawAnswer> read_answer(std::chrono::milliseconds timeout, bool to_head = false);
    // True when the peer closes the connection within `timeout` (bytes before that are dropped).
    bool closed_by_peer(std::chrono::milliseconds timeout);

private:
    bool fill(std::chrono::steady_clock::time_point until);

    int fd_ = -1;
    std::string buffer_;
    bool eof_ = false;
};

// A listening socket on 127.0.0.1 at a free port, for the stand-in peers; `port` is set.
int listen_on_loopback(std::uint16_t& port);
// A thread that hands every connection `listen_fd` takes to `take`, until the socket is shut down.
std::thread accept_each(int listen_fd, std::function<void(int fd)> take);

// Sends `request` on a connection of its own and reads the answer.
std::optional<RawAnswer> raw_exchange(std::uint16_t port, std::string_view request,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace vextral::testing
