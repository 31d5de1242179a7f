#pragma once
// One running instance per user. The first start holds a lock file and listens
// on a Unix socket beside it; a later start finds the lock taken, asks the
// running instance to show its window, prints what it answers and ends.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace vextral::platform {

class SingleInstance {
public:
    // Takes the lock in `dir` (created private to the user) if no other instance holds it.
    explicit SingleInstance(std::filesystem::path dir);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool is_first() const { return listen_fd_ >= 0; }

    // First instance: answers each later start on a thread of its own. `on_second_start`
    // brings the window back and returns the text for the later start (the address).
    void serve(std::function<std::string()> on_second_start);

    // Later start: asks the running instance to show itself; its answer, or why none came.
    [[nodiscard]] std::expected<std::string, std::string> ask_running() const;

private:
    void accept_loop(const std::function<std::string()>& on_second_start);

    std::filesystem::path socket_path_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::thread server_;
};

}  // namespace vextral::platform
