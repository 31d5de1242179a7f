#pragma once
// Desktop mode: the interface in a frameless window of its own, a tray icon
// that keeps the program running while the window is hidden, and one instance
// per user. Start-up chooses it when this build has the desktop shell, a
// display is there and `--headless` was not given; the shell itself is the
// module platform/desktop_shell.h describes.

#include "platform/single_instance.h"

namespace vextral::app {

// True when this build carries the desktop shell (GTK and WebKitGTK).
bool desktop_shell_built();
// True when desktop mode should be tried: the shell is built, a display is named, no `--headless`.
bool desktop_mode_wanted(int argc, char** argv);

// A later start: asks the running instance to show its window and prints its answer
// (its address). Returns the exit code of this start.
int hand_over_to_running_instance(platform::SingleInstance& instance);

}  // namespace vextral::app
