#pragma once
// A peer that answers every request with a JSON body that never ends: "{" and
// then spaces, chunked, for as long as the client reads.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vextral::testing {

class EndlessServer {
public:
    EndlessServer();
    ~EndlessServer();
    EndlessServer(const EndlessServer&) = delete;
    EndlessServer& operator=(const EndlessServer&) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Body bytes the clients have taken so far, over all connections.
    std::uint64_t sent() const { return sent_.load(); }

private:
    void answer(int fd);

    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::thread> answering_;
    std::thread acceptor_;
};

}  // namespace vextral::testing
