#include "runtime/worker_pool.h"

#include "runtime/uncaught.h"

namespace vextral::runtime {

WorkerPool::WorkerPool(std::string name, std::size_t max_workers)
    : name_(std::move(name)), max_workers_(max_workers == 0 ? 1 : max_workers) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    if (idle_ == 0 && workers_.size() < max_workers_) {
        workers_.emplace_back([this] { work(); });
    } else {
        cv_.notify_one();
    }
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;  // stopping and drained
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
