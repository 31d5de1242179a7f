// Which starts load the desktop module: desktop mode only. A copy of the program
// with no module beside it shows where the module is looked for, and that a
// desktop start without it ends with the loader's reason.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/desktop_mode.h"
#include "platform/desktop_shell.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

using vextral::testing::ChildProcess;
using vextral::testing::TempDir;

namespace {

// No X server listens on this display, so GTK cannot open it.
constexpr const char* kNoSuchDisplay = ":65000";

// Home, data, state and runtime folders all lie under `home`, so a start sees nothing an earlier
// case left behind. The port is picked anew too, and between cases the display is the one setting
// that changes on purpose.
std::map<std::string, std::string> start_environment(const TempDir& home, const std::string& display) {
    return {{"HOME", home.path().string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_STATE_HOME", (home / "state").string()},
            {"XDG_RUNTIME_DIR", (home / "run").string()},
            {"VEXTRAL_PORT", std::to_string(vextral::testing::free_loopback_port())},
            {"DISPLAY", display},
            {"WAYLAND_DISPLAY", ""}};
}

// Linux lists the file behind each mapping in `/proc/<pid>/maps`, so a loaded library shows up by
// its file name. The process must still be running when this is read.
std::string mapped_files(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    return {std::istreambuf_iterator<char>(maps), {}};
}

// `module_beside_program` chooses between the built program and the lone copy. Where `starts` is
// false the case ends before the mappings are read, so `module_loaded` has no effect there.
struct StartCase {
    const char* name;
    bool module_beside_program;
    std::vector<std::string> arguments;
    std::string display;
    bool starts;
    bool module_loaded;
};

TEST(DesktopModule, IsLoadedFromTheProgramsFolderInDesktopModeOnly) {
    if (!vextral::app::desktop_shell_built()) GTEST_SKIP() << "this build has no desktop shell";
    TempDir alone;
    // The program file alone is copied into the empty folder, so a search beside the copy finds no
    // module.
    const auto copy = alone / "vextral";
    std::filesystem::copy_file(VEXTRAL_BINARY, copy);

    const StartCase cases[] = {
        {"--headless with a display", true, {"--headless"}, kNoSuchDisplay, true, false},
        {"no display named", true, {}, "", true, false},
        {"a display that does not open: headless after all", true, {}, kNoSuchDisplay, true, true},
        {"desktop mode without the module", false, {}, kNoSuchDisplay, false, false},
        {"--headless without the module", false, {"--headless"}, kNoSuchDisplay, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        std::vector<std::string> argv{c.module_beside_program ? std::string(VEXTRAL_BINARY) : copy.string()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess program(argv, start_environment(home, c.display));

        auto line = program.read_line_starting_with("Vextral 已启动: ", std::chrono::seconds(30));
        if (!c.starts) {
            EXPECT_FALSE(line);
            EXPECT_EQ(program.wait(), 1);
            const auto errors = program.error_output();
            const auto missing = alone / vextral::platform::kDesktopModuleFile;
            // The path in the message is the copy's own folder plus the module's file name, which
            // proves where the loader looked.
            EXPECT_NE(errors.find("Vextral 无法启动: 无法载入桌面模块: " + missing.string()), std::string::npos) << errors;
            continue;
        }
        ASSERT_TRUE(line) << program.error_output();
        const auto maps = mapped_files(program.pid());
        // Comparing with `module_loaded` checks both directions. A module mapped without need
        // fails the test just as a missing one does, and the GTK check shows that the program does
        // not link it by itself.
        EXPECT_EQ(maps.find(vextral::platform::kDesktopModuleFile) != std::string::npos, c.module_loaded) << maps;
        EXPECT_EQ(maps.find("libgtk-3") != std::string::npos, c.module_loaded) << maps;
        program.send_signal(SIGTERM);
        EXPECT_EQ(program.wait(), 0) << program.error_output();
    }
}

}  // namespace
