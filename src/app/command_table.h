#pragma once
// The fixed table of every command the interface may call.

#include <span>

#include "services/command.h"

namespace vextral::app {

std::span<const services::CommandSpec> command_table();

}  // namespace vextral::app
