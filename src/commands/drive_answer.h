#pragma once
// What the interactive drive commands share (their account is read by
// account_args.h): list arguments read by the drive records' strict rules,
// and the drive's record as the result, also when its errno is not 0 (the
// page reads errno); a failure is the operation's text, after the command's
// own `prefix` and ": " when it has one. A write whose answer was lost is no
// failure: the drive may have done it, and the answer says so in those words
// alone (file_api::kUnconfirmedText), for the page to tell the user and read
// the folder again.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "services/command.h"
#include "file_api/file_api_client.h"
#include "common/json_record_writer.h"

namespace vextral::commands {

inline const file_api::FileApiClient& drive_client(services::CommandContext& context) {
    return *context.services.file_api_client;
}

template <typename T>
[[nodiscard]] services::CommandResult drive_answer(file_api::DriveResult<T> result, std::string_view prefix = {}) {
    if (!result) {
        if (result.error().is_lost_write()) return services::command_error(std::string(file_api::kUnconfirmedText));
        if (prefix.empty()) return services::command_error(std::move(result.error().message));
        return services::command_error(fmt::format("{}: {}", prefix, result.error().message));
    }
    return common::to_json_value(*result);
}

template <typename T>
std::vector<T> list_argument(const common::CommandArgs& args, const std::string& key) {
    auto list = common::read_from_json<std::vector<T>>(args.raw(key));
    if (!list) throw common::ArgumentError(key, list.error());
    return std::move(*list);
}

}  // namespace vextral::commands
