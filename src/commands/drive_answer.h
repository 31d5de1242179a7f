#pragma once
// A drive operation's record as a command's result, also when its errno is
// not 0 (the page reads errno); a failure is the operation's text, after the
// command's own `prefix` and ": " when it has one.

#include <string_view>

#include <fmt/format.h>

#include "app/command.h"
#include "file_api/file_api_client.h"
#include "file_api/record_writer.h"

namespace vextral::commands {

template <typename T>
app::CommandResult drive_answer(file_api::DriveResult<T> result, std::string_view prefix = {}) {
    if (!result) {
        if (prefix.empty()) return app::command_error(std::move(result.error().message));
        return app::command_error(fmt::format("{}: {}", prefix, result.error().message));
    }
    return file_api::to_json_value(*result);
}

}  // namespace vextral::commands
