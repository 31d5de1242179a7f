#pragma once
// A peer that takes every connection and never answers: a drive that stalls.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vextral::testing {

class StalledServer {
public:
    StalledServer();
    ~StalledServer();
    StalledServer(const StalledServer&) = delete;
    StalledServer& operator=(const StalledServer&) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Connections taken so far.
    std::size_t accepted() const { return accepted_.load(); }

private:
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::size_t> accepted_{0};
    std::mutex mutex_;
    std::vector<int> held_;
    std::thread acceptor_;
};

}  // namespace vextral::testing
