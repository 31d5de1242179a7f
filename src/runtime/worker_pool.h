#pragma once
// A pool of worker threads for short jobs: the asynchronous commands (many
// workers, grown on demand up to a cap) and the synchronous ones (one worker,
// so they run one after another and never overlap).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vextral::runtime {

class WorkerPool {
public:
    WorkerPool(std::string name, std::size_t max_workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `job`. An exception escaping it is reported and ends only that job.
    void post(std::function<void()> job);
    // Stops taking jobs, finishes the queued ones and joins the workers.
    void shutdown();
    // At exit: stops taking jobs, drops the queued ones and waits up to `limit`
    // for the running ones. False when one still runs: its worker cannot be
    // joined, and the caller must end the process without destroying the pool.
    bool stop_within(std::chrono::milliseconds limit);

private:
    void work();

    std::string name_;
    std::size_t max_workers_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable exited_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    std::size_t alive_ = 0;
    bool stopping_ = false;
};

}  // namespace vextral::runtime
