#pragma once
// The crash log of an earlier run, offered by the interface's crash dialog:
// submit_crash_report {crashLog} sends it and, once the service has it,
// removes it; dismiss_crash_report keeps it for the next start but stops
// offering it in this run.

#include "services/command.h"

namespace vextral::commands::crash {

inline constexpr const char* kCrashDetectedEvent = "crash-detected";

[[nodiscard]] services::CommandResult submit_crash_report(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult dismiss_crash_report(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands::crash
