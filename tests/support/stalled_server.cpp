#include "support/stalled_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "support/raw_http.h"

namespace vextral::testing {

StalledServer::StalledServer() {
    listen_fd_ = listen_on_loopback(port_);
    acceptor_ = accept_each(listen_fd_, [this](int fd) {
        std::lock_guard lock(mutex_);
        held_.push_back(fd);
        ++accepted_;
    });
}

StalledServer::~StalledServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    for (int fd : held_) ::close(fd);
}

}  // namespace vextral::testing
