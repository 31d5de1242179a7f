#pragma once
// The fixed table of every command the interface may call.

#include <span>
#include <string_view>

#include "services/command.h"

namespace vextral::app {

std::span<const services::CommandSpec> command_table();

// The asynchronous commands whose handlers never go out to the network: they
// read or change only the program's own state (its database, settings,
// windows, running tasks). They run where no drive call waits, so a stop or
// a task list is answered whatever the drive does.
std::span<const std::string_view> local_commands();

}  // namespace vextral::app
