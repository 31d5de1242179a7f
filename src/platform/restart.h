#pragma once
// A restart into a newly installed program: asked for from any thread, it
// ends the program through its normal exit (the stop signal every mode
// already answers), and after that exit the process becomes the new program
// with the same arguments.

#include <filesystem>

namespace vextral::platform {

// Kept at start, for the program that takes this one's place.
void remember_arguments(int argc, char** argv);

// Starts the normal exit; `program` replaces this process once it is done.
void request_restart(const std::filesystem::path& program);

// Called when the program has ended: execs the program asked for, if any.
// Returns only when none was asked for or the exec failed (said on stderr).
void exec_requested_restart();

}  // namespace vextral::platform
