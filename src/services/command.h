#pragma once
// What a command handler is: it reads its arguments, uses the process's
// services and answers with a JSON value or an error text for the user.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/app_services.h"
#include "common/command_args.h"
#include "platform/event_hub.h"

namespace vextral::services {

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

struct CommandContext {
    AppServices& services;
    platform::Window window;
};

using Handler = std::function<CommandResult(const common::CommandArgs&, CommandContext&)>;

enum class CommandKind { Synchronous, Asynchronous };

struct CommandSpec {
    std::string_view name;
    CommandKind kind;
    Handler handler;
};

// An error text as a command result.
inline std::unexpected<std::string> command_error(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace vextral::services
