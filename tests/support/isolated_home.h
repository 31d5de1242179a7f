#pragma once
// A temporary home for one test: HOME and the XDG folders point into a fresh
// folder, and no graphical session is visible. Each test runs in a process of
// its own under ctest, so changing the environment here is safe.

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

namespace vextral::testing {

class IsolatedHome {
public:
    IsolatedHome() {
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::filesystem::create_directories(dir_ / "home");
        std::filesystem::create_directories(dir_ / "run");
    }

    const std::filesystem::path& root() const { return dir_.path(); }
    // What the program's folder functions resolve to under this home.
    std::filesystem::path app_dir() const { return dir_ / "data" / "vextral"; }
    std::filesystem::path crash_log() const { return dir_ / "run" / "vextral" / "vextral_crash.log"; }

private:
    TempDir dir_;
};

}  // namespace vextral::testing
