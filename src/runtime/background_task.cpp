#include "runtime/background_task.h"

#include <thread>

#include "runtime/uncaught.h"

namespace vextral::runtime {

void spawn_background(std::string name, std::function<void()> body) {
    std::thread([name = std::move(name), body = std::move(body)] {
        try {
            body();
        } catch (...) {
            report_uncaught(name, std::current_exception());
        }
    }).detach();
}

}  // namespace vextral::runtime
