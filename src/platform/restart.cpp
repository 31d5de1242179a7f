#include "platform/restart.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vextral::platform {
namespace {
std::mutex mutex;
std::vector<std::string> arguments;
std::optional<std::filesystem::path> requested;
}  // namespace

void remember_arguments(int argc, char** argv) {
    std::lock_guard lock(mutex);
    arguments.assign(argv, argv + argc);
}

void request_restart(const std::filesystem::path& program) {
    {
        std::lock_guard lock(mutex);
        requested = program;
    }
    // To the process, not this thread: the thread that waits for stop signals takes it.
    ::kill(::getpid(), SIGTERM);
}

void exec_requested_restart() {
    std::lock_guard lock(mutex);
    if (!requested) return;
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The stop signals were blocked for the old run; the new one sets its own mask.
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    std::fflush(nullptr);
    ::execv(requested->c_str(), argv.data());
    std::fprintf(stderr, "Vextral 无法重新启动: %s\n", std::strerror(errno));
}

}  // namespace vextral::platform
