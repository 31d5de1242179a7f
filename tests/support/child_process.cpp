/*
 * Starts a program with posix_spawn, keeps the read ends of the pipes on its two outputs and
 * collects its exit status. The caller's thread reads the pipes on demand until keep_draining
 * hands them to a background thread, which fills the buffers under drained_mutex_ and wakes
 * waiting readers. Both ways share out_buffer_, so text read before the switch isn't lost. A
 * process can be reaped just once, so wait and wait_for keep the status in exit_code_, which the
 * destructor and error_output consult as well.
 */
#include "support/child_process.h"

#include <csignal>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vextral::testing {
namespace {
// An overridden name is dropped from the inherited entries instead of appearing twice: with A=1
// inherited and A=2 in `extra`, the result holds A=2 alone.
std::vector<std::string> merged_environment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        auto name = text.substr(0, text.find('='));
        if (!extra.contains(name)) result.push_back(text);
    }
    for (const auto& [name, value] : extra) result.push_back(name + "=" + value);
    return result;
}

// The result points into `texts`, which must outlive it unchanged; the final null marks the end of
// the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}
}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> environment) {
    int out[2], err[2];
    // O_CLOEXEC keeps the original pipe ends out of the started program, while the copies that
    // dup2 makes at 1 and 2 lose the flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_adddup2(&files, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    // A spawned process inherits the caller's signal mask; the empty one lets signals through that
    // the test thread has blocked.
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    auto env = merged_environment(environment);
    auto env_pointers = pointers(env);
    auto arg_pointers = pointers(argv);
    int rc = posix_spawn(&pid_, argv[0].c_str(), &files, &attributes, arg_pointers.data(), env_pointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends had to be closed first: while one is open, reads never reach end of
    // file.
    out_ = out[0];
    err_ = err[0];
    // posix_spawn returns its error number and doesn't report it through errno.
    if (rc != 0) throw std::runtime_error(std::string("posix_spawn failed: ") + std::strerror(rc));
}

ChildProcess::~ChildProcess() {
    // A reaped process is not signalled, as its id may already belong to another one.
    if (!exit_code_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    // The drainer stops once both pipes reach end of file, and it still uses the descriptors until
    // then, so they are closed after the join.
    if (drainer_.joinable()) drainer_.join();
    ::close(out_);
    ::close(err_);
}

void ChildProcess::keep_draining() {
    if (draining_) return;
    // Needs no lock: the drainer never looks at this flag.
    draining_ = true;
    drainer_ = std::thread([this] { drain(); });
}

void ChildProcess::drain() {
    pollfd entries[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (::poll(entries, 2, -1) < 0 && errno != EINTR) break;
        for (auto& entry : entries) {
            // POLLHUP leads to a read too, because a closed pipe can still hold text; read returns
            // that first and 0 afterwards.
            if (entry.fd < 0 || !(entry.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            auto got = ::read(entry.fd, buffer, sizeof buffer);
            std::lock_guard lock(drained_mutex_);
            if (got <= 0) {
                if (entry.fd == out_) out_ended_ = true;
                // poll skips negative descriptors, so the ended pipe drops out while the other is
                // still read.
                entry.fd = -1;
                --open;
            } else {
                (entry.fd == out_ ? out_buffer_ : err_buffer_).append(buffer, static_cast<std::size_t>(got));
            }
            drained_.notify_all();
        }
    }
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    if (draining_) {
        std::unique_lock lock(drained_mutex_);
        if (!drained_.wait_until(lock, deadline, [&] { return out_ended_ || out_buffer_.find('\n') != std::string::npos; })) {
            return std::nullopt;
        }
        auto newline = out_buffer_.find('\n');
        // The output ended without another newline: an unfinished last line stays in the buffer
        // and is not returned.
        if (newline == std::string::npos) return std::nullopt;
        auto line = out_buffer_.substr(0, newline);
        out_buffer_.erase(0, newline + 1);
        return line;
    }
    for (;;) {
        auto newline = out_buffer_.find('\n');
        if (newline != std::string::npos) {
            // With "ab\ncd" buffered this returns "ab" and keeps "cd" for the next call. An empty
            // line comes back as an empty string, distinct from no line.
            auto line = out_buffer_.substr(0, newline);
            out_buffer_.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd entry{out_, POLLIN, 0};
        // A poll that timed out or was interrupted goes round again, where the deadline decides.
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        auto got = ::read(out_, buffer, sizeof buffer);
        if (got <= 0) return std::nullopt;
        out_buffer_.append(buffer, static_cast<std::size_t>(got));
    }
}

void ChildProcess::send_signal(int signal) const { ::kill(pid_, signal); }

int ChildProcess::wait() {
    if (exit_code_) return *exit_code_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    // A program ended by SIGKILL (9) gives 137, as in a shell.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *exit_code_;
}

// Asks every 5 ms without blocking. On a timeout nothing is reaped, so a later wait still gets the
// status; a limit of zero returns none without asking.
std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    if (exit_code_) return exit_code_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        auto ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exit_code_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

std::string ChildProcess::error_output() {
    if (draining_) {
        // After the program's end the join lets the drainer reach end of file, which makes the
        // text complete; earlier calls return what has arrived so far.
        if (exit_code_ && drainer_.joinable()) drainer_.join();
        std::lock_guard lock(drained_mutex_);
        return err_buffer_;
    }
    std::string text;
    pollfd entry{err_, POLLIN, 0};
    char buffer[4096];
    // Without a drainer, each call returns just the text not handed out before. A running program
    // is not waited for; after its end, up to 100 ms is allowed for each further piece.
    while (::poll(&entry, 1, exit_code_ ? 100 : 0) > 0) {
        auto got = ::read(err_, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

unsigned short free_loopback_port() {
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reports.
    address.sin_port = 0;
    ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(sock);
    return ntohs(address.sin_port);
}

}  // namespace vextral::testing

namespace vextral::testing {

std::optional<std::string> ChildProcess::read_line_starting_with(std::string_view prefix,
                                                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Worked out anew for each line, so skipped lines don't extend the timeout.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto line = read_line(left);
        if (!line || line->rfind(prefix, 0) == 0) return line;
    }
}

}  // namespace vextral::testing
