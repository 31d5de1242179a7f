#pragma once
// The desktop shell (GTK windows, web views, the tray) is a module of its own
// that start-up loads only in desktop mode, so a headless start never maps its
// libraries. This is all the program and the module share: one C entry point
// that hands out the shell's two steps. The module calls back into the
// program's own code (logging, folders), so that state exists once.

#include <functional>
#include <memory>
#include <string>

#include "platform/single_instance.h"
#include "platform/window_host.h"

namespace vextral::platform {

struct DesktopShell {
    // kDesktopShellVersion of the build that made the module; any other is refused.
    int version;
    // Starts GTK on this thread and returns its window host; null when no display opens.
    std::shared_ptr<WindowHost> (*start)(int argc, char** argv);
    // Opens the main window of `host` on `start_url` (the bridge's address with its
    // token), builds the tray, answers later starts by showing the window and
    // handing them `later_address()` (a fresh address: the window has used its
    // own), and runs the GTK loop on this thread until quit or a stop signal.
    // `quit` is the tray's quit (empty: end the loop, and run returns 0).
    // Returns the exit code.
    int (*run)(std::shared_ptr<WindowHost> host, const std::string& start_url,
               std::function<std::string()> later_address, SingleInstance& instance, std::function<void()> quit);
};

// Raised whenever DesktopShell or what its members mean changes.
inline constexpr int kDesktopShellVersion = 2;
inline constexpr const char* kDesktopShellEntry = "vextral_desktop_entry";
inline constexpr const char* kDesktopModuleFile = "vextral_desktop.so";

}  // namespace vextral::platform

extern "C" const vextral::platform::DesktopShell* vextral_desktop_entry();
