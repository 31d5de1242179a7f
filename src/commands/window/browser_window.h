#pragma once
// Drive browser windows signed in as a stored account: each has its own data
// folder, gets the account's two cookies, is checked, and then shows the
// drive's main page. A watcher deletes the folder once the window is gone.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "services/command.h"
#include "platform/window_host.h"
#include "runtime/clock.h"

namespace vextral::commands::window {

[[nodiscard]] services::CommandResult open_baidu_browser_window(const common::CommandArgs& args, services::CommandContext& context);

// "baidu-browser-{uk}-{n}" with the next number of the process-wide counter (1 first).
std::string next_browser_label(std::int64_t uk);

// Every 2 s: once the window `label` is gone, deletes `folder` and ends.
void cleanup_browser_temp_dirs(std::shared_ptr<platform::WindowHost> windows, std::shared_ptr<runtime::Clock> clock,
                               std::string label, std::filesystem::path folder);

}  // namespace vextral::commands::window
