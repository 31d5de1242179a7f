#pragma once
// A program started for a test, with its standard output and error on pipes.

#include <chrono>
#include <map>
#include <optional>
#include <string>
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
    void send_signal(int signal) const;
    // Waits for the end; the exit code, or 128 + signal number when a signal ended it.
    int wait();
    // What the program wrote to standard error (complete once it ended).
    std::string error_output();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string out_buffer_;
    std::optional<int> exit_code_;
};

// A port on 127.0.0.1 that was free a moment ago.
unsigned short free_loopback_port();

}  // namespace vextral::testing
