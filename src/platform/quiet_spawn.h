#pragma once
// How the program starts its helper processes: standard input and output on
// /dev/null (standard error too, when asked) and an empty signal mask, since
// the program blocks SIGINT and SIGTERM for its own sigwait and a child must
// not inherit that.

#include <spawn.h>

namespace vextral::platform {

class QuietSpawn {
public:
    explicit QuietSpawn(bool silence_stderr);
    ~QuietSpawn();
    QuietSpawn(const QuietSpawn&) = delete;
    QuietSpawn& operator=(const QuietSpawn&) = delete;

    // The child's standard output goes to `fd` instead (a pipe's writing end).
    void send_stdout_to(int fd);

    const posix_spawn_file_actions_t* files() const { return &files_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t files_;
    posix_spawnattr_t attributes_;
};

}  // namespace vextral::platform
