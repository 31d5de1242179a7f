#pragma once
// What the interactive drive commands share (their account is read by
// account_args.h): list arguments read by the drive records' strict rules,
// and the drive's record as the result, also when its errno is not 0 (the
// page reads errno); a failure is the operation's text, after the command's
// own `prefix` and ": " when it has one.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "services/command.h"
#include "file_api/file_api_client.h"
#include "file_api/record_writer.h"

namespace vextral::commands {

inline const file_api::FileApiClient& drive_client(services::CommandContext& context) {
    return *context.services.file_api_client;
}

template <typename T>
services::CommandResult drive_answer(file_api::DriveResult<T> result, std::string_view prefix = {}) {
    if (!result) {
        if (prefix.empty()) return services::command_error(std::move(result.error().message));
        return services::command_error(fmt::format("{}: {}", prefix, result.error().message));
    }
    return file_api::to_json_value(*result);
}

template <typename T>
std::vector<T> list_argument(const common::CommandArgs& args, const std::string& key) {
    auto list = file_api::read_from_json<std::vector<T>>(args.raw(key));
    if (!list) throw common::ArgumentError(key, list.error());
    return std::move(*list);
}

}  // namespace vextral::commands
