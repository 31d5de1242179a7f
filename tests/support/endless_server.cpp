/*
 * Sends an endless chunked answer to each client from a thread of its own, started by the accept
 * thread. An answering thread ends when its client is gone or, after the chunk in hand, when
 * stopping_ is set. The destructor joins the accept thread first, so answering_ no longer grows
 * while its threads are joined.
 */
#include "support/endless_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "support/raw_http.h"

namespace vextral::testing {
namespace {
// MSG_NOSIGNAL makes a vanished client a false result instead of a SIGPIPE that would end the
// test.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}
}  // namespace

EndlessServer::EndlessServer() {
    listen_fd_ = listen_on_loopback(port_);
    acceptor_ = accept_each(listen_fd_, [this](int fd) {
        std::lock_guard lock(mutex_);
        answering_.emplace_back([this, fd] { answer(fd); });
    });
}

void EndlessServer::answer(int fd) {
    // The request head is read and dropped; whatever it asked, the answer is the same.
    char head[65536];
    (void)!::recv(fd, head, sizeof head, 0);
    // The size line is hexadecimal: 1 << 20 becomes "100000".
    const std::string chunk = fmt::format("{:x}\r\n{}\r\n", 1 << 20, std::string(1 << 20, ' '));
    bool open = send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "1\r\n{\r\n");
    while (open && !stopping_.load()) {
        open = send_all(fd, chunk);
        if (open) sent_ += 1 << 20;
    }
    ::close(fd);
}

EndlessServer::~EndlessServer() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    for (auto& thread : answering_) thread.join();
}

}  // namespace vextral::testing
