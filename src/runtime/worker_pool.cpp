#include "runtime/worker_pool.h"

#include "runtime/thread_signal_stack.h"
#include "runtime/uncaught.h"

namespace vextral::runtime {

WorkerPool::WorkerPool(std::string name, std::size_t max_workers)
    : name_(std::move(name)), max_workers_(max_workers == 0 ? 1 : max_workers) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    // A worker woken for an earlier job still counts as idle until it takes
    // it: each idle worker takes one queued job, and a job beyond them gets a
    // worker of its own, or it would wait behind a job that blocks.
    if (jobs_.size() > idle_ && workers_.size() < max_workers_) {
        ++alive_;
        workers_.emplace_back([this] { work(); });
    } else {
        cv_.notify_one();
    }
}

void WorkerPool::work() {
    ThreadSignalStack signal_stack;
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) {  // stopping and drained
            --alive_;
            exited_.notify_all();
            return;
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            report_uncaught(name_, std::current_exception());
        }
        lock.lock();
    }
}

bool WorkerPool::stop_within(std::chrono::milliseconds limit) {
    std::deque<std::function<void()>> dropped;
    bool all_ended;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
        cv_.notify_all();
        all_ended = exited_.wait_for(lock, limit, [&] { return alive_ == 0; });
    }
    dropped.clear();  // their replies go unanswered, outside the lock
    if (all_ended) shutdown();
    return all_ended;
}

void WorkerPool::shutdown() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        workers.swap(workers_);
    }
    cv_.notify_all();
    for (auto& worker : workers) {
        if (worker.joinable()) worker.join();
    }
}

}  // namespace vextral::runtime
