#pragma once
// A stack of its own for the crash hook's signal handler on this thread.
// Signal stacks are per thread: without one, a thread that overflows its stack
// dies before the handler can write the crash report. Every thread the
// program starts holds one for its whole life.

#include <cstddef>

namespace vextral::runtime {

class ThreadSignalStack {
public:
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

    static constexpr std::size_t kSize = 64 * 1024;

private:
    void* memory_ = nullptr;
    bool installed_ = false;
};

}  // namespace vextral::runtime
