#pragma once
// Desktop mode: the interface in a frameless window of its own, a tray icon
// that keeps the program running while the window is hidden, and one instance
// per user. Start-up chooses it when this build has the desktop shell, a
// display is there and `--headless` was not given.

#include <functional>
#include <string>

#include "app/app_services.h"
#include "platform/single_instance.h"

namespace vextral::app {

// True when this build carries the desktop shell (GTK and WebKitGTK).
bool desktop_shell_built();
// True when desktop mode should be tried: the shell is built, a display is named, no `--headless`.
bool desktop_mode_wanted(int argc, char** argv);

// Starts GTK on this thread and puts the desktop window host into `services`.
// Call before the bridge serves its first call. False when no display opens.
bool start_desktop(AppServices& services, int argc, char** argv);

struct DesktopOptions {
    // The tray's quit. By default it ends the loop, and run_desktop returns 0.
    std::function<void()> quit;
};

// Opens the main window on `start_url` (the bridge's address with its token), builds
// the tray, answers later starts by showing the window, and runs the GTK loop on
// this thread until quit or a stop signal. Returns the exit code.
int run_desktop(AppServices& services, const std::string& start_url, platform::SingleInstance& instance,
                DesktopOptions options = {});

// A later start: asks the running instance to show its window and prints its answer
// (its address). Returns the exit code of this start.
int hand_over_to_running_instance(platform::SingleInstance& instance);

// Brings the window "main" to the front: show, keep above, focus, keep above off;
// each failure is ignored and the next step is still taken.
void bring_main_to_front(platform::WindowHost& windows);

}  // namespace vextral::app
