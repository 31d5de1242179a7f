/*
 * Lets one process hold a file lock and answer later starts over a Unix socket. The constructor
 * takes the lock and then listens, and is_first() reports whether it got that far; serve() starts
 * the thread that answers, and the destructor stops it. A later start calls ask_running(), which
 * sends one request line and reads one answer line. Both ends put timeouts on the connection, so a
 * silent peer does not block the other for good.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/folders.h"
#include "platform/logging.h"
#include "runtime/thread_signal_stack.h"

namespace vextral::platform {
namespace {
constexpr const char* kLog = "vextral::platform::single_instance";
constexpr std::string_view kShowRequest = "show\n";

sockaddr_un address_of(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct is zeroed and its last path byte left alone, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

void set_timeout(int fd, std::chrono::seconds timeout) {
    timeval tv{.tv_sec = static_cast<time_t>(timeout.count()), .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Only the same user may ask: the answer carries the bridge's start address with its token.
bool peer_is_this_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Reads up to a line feed or the end; at most `limit` bytes.
std::string read_line(int fd, std::size_t limit) {
    std::string line;
    char c = 0;
    while (line.size() < limit && ::read(fd, &c, 1) == 1) {
        line.push_back(c);
        if (c == '\n') break;
    }
    return line;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        // MSG_NOSIGNAL turns a closed connection into an error here; otherwise SIGPIPE could end
        // the program.
        auto written = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int listen_on(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ::unlink(path.c_str());  // left by an instance that ended without cleaning up; we hold the lock
    auto address = address_of(path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, 8) != 0) {
        logging::warn(kLog, "单实例套接字不可用: {}", std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

SingleInstance::SingleInstance(std::filesystem::path dir) : socket_path_(dir / "instance.sock") {
    ensure_private_dir(dir);
    lock_fd_ = ::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The kernel drops the lock when the process ends, even after a crash, so the lock file itself
    // may stay behind. LOCK_NB fails at once instead of waiting for the other instance.
    if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) return;
    listen_fd_ = listen_on(socket_path_);
}

SingleInstance::~SingleInstance() {
    if (listen_fd_ >= 0) {
        ::shutdown(listen_fd_, SHUT_RDWR);  // wakes the accepting thread
        // The thread must be gone before the descriptor is closed, or it could accept on a reused
        // number.
        if (server_.joinable()) server_.join();
        ::close(listen_fd_);
        ::unlink(socket_path_.c_str());
    }
    // Released last: if a new instance could take the lock earlier, the unlink above might remove
    // its fresh socket.
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::serve(std::function<std::string()> on_second_start) {
    if (!is_first() || server_.joinable()) return;
    server_ = std::thread([this, handler = std::move(on_second_start)] { accept_loop(handler); });
}

void SingleInstance::accept_loop(const std::function<std::string()>& on_second_start) {
    runtime::ThreadSignalStack signal_stack;
    while (true) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // The shutdown in the destructor makes accept fail, and the loop ends here.
            return;
        }
        // Connections are answered one after another, so a silent one holds up those behind it.
        set_timeout(fd, std::chrono::seconds(2));
        if (peer_is_this_user(fd) && read_line(fd, 64) == kShowRequest) {
            write_all(fd, on_second_start() + "\n");
        }
        ::close(fd);
    }
}

std::expected<std::string, std::string> SingleInstance::ask_running() const {
    auto address = address_of(socket_path_);
    // The running instance may hold the lock a moment before it listens.
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            set_timeout(fd, std::chrono::seconds(5));
            std::string answer;
            if (write_all(fd, kShowRequest)) answer = read_line(fd, 4096);
            ::close(fd);
            // Without the line feed the answer was cut short, too long, timed out or never sent.
            if (!answer.ends_with('\n')) return std::unexpected(std::string("正在运行的实例没有应答"));
            answer.pop_back();
            return answer;
        }
        ::close(fd);
        // 50 tries with 100 ms between them give the other instance about five seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::unexpected(std::string("无法连接正在运行的实例"));
}

}  // namespace vextral::platform
