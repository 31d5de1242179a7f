/*
 * Gives the thread that constructs the object an alternate signal stack until destruction, which
 * must happen on that same thread because sigaltstack acts on the caller.
 */
#include "runtime/thread_signal_stack.h"

#include <signal.h>
#include <sys/mman.h>

namespace vextral::runtime {

ThreadSignalStack::ThreadSignalStack() {
    // Pages are only taken when a signal arrives.
    memory_ = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory_ == MAP_FAILED) {
        memory_ = nullptr;
        return;
    }
    stack_t stack{};
    stack.ss_sp = memory_;
    stack.ss_size = kSize;
    installed_ = ::sigaltstack(&stack, nullptr) == 0;
}

ThreadSignalStack::~ThreadSignalStack() {
    // Switched off before the unmap; otherwise a later signal could run on pages already gone.
    if (installed_) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
    if (memory_) ::munmap(memory_, kSize);
}

}  // namespace vextral::runtime
