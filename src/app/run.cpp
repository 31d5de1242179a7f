#include "app/run.h"

#include <cstdio>

namespace vextral::app {

int run(int /*argc*/, char** /*argv*/) {
    std::puts("vextral: start-up is not wired yet");
    return 0;
}

}  // namespace vextral::app
