#pragma once
// A program started for a test, with its standard output and error on pipes.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace vextral::testing {

class ChildProcess {
public:
    // Starts `argv[0]` with the test's environment plus `environment` (which wins).
    ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output, or empty when the program ended or the time ran out.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);
    // The first line of standard output that starts with `prefix`, skipping the rest
    // (log lines share standard output with the start address).
    std::optional<std::string> read_line_starting_with(std::string_view prefix, std::chrono::milliseconds timeout);
    void send_signal(int signal) const;
    // Waits for the end; the exit code, or 128 + signal number when a signal ended it.
    int wait();
    // Waits at most `limit`; the exit code, or none while the program still runs.
    std::optional<int> wait_for(std::chrono::milliseconds limit);
    // What the program wrote to standard error (complete once it ended).
    std::string error_output();
    pid_t pid() const { return pid_; }

    // From now on both outputs are read as they come, so a program that logs
    // a lot never blocks on a full pipe; read_line and error_output go on
    // working on what was read.
    void keep_draining();

private:
    void drain();

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string out_buffer_;
    std::optional<int> exit_code_;
    std::thread drainer_;
    std::mutex drained_mutex_;
    std::condition_variable drained_;
    std::string err_buffer_;
    bool draining_ = false;
    bool out_ended_ = false;
};

// A port on 127.0.0.1 that was free a moment ago.
unsigned short free_loopback_port();

}  // namespace vextral::testing
