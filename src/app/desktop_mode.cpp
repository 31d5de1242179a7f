/*
 * Decides at start-up between a window and headless operation, and lets a later start pass its
 * request to the instance already running. The build flag, the environment and the command line
 * each can rule the window out.
 */
#include "app/desktop_mode.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vextral::app {
namespace {
// A variable set to an empty string counts as absent, so DISPLAY="" alone gives false.
bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}
}  // namespace

int hand_over_to_running_instance(platform::SingleInstance& instance) {
    auto answer = instance.ask_running();
    if (!answer) {
        std::fprintf(stderr, "Vextral 已在运行，但没有应答: %s\n", answer.error().c_str());
        return 1;
    }
    std::printf("Vextral 已在运行: %s\n", answer->c_str());
    std::fflush(stdout);
    return 0;
}

bool desktop_mode_wanted(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--headless") return false;
    }
    return desktop_shell_built() && has_display();
}

#ifdef VEXTRAL_DESKTOP
bool desktop_shell_built() { return true; }
#else
bool desktop_shell_built() { return false; }
#endif

}  // namespace vextral::app
