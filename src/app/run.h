#pragma once

namespace vextral::app {

// Starts the program and returns its exit code once it is asked to stop.
int run(int argc, char** argv);

}  // namespace vextral::app
