#pragma once
// The interactive file commands: one account's bdstoken, folder listings and
// single drive operations, each exactly one request to the drive with no
// pacing, retry or polling (the interface polls with query_task_status). The
// cookies, and for writes the bdstoken, come with every call.

#include "services/command.h"

namespace vextral::commands::file {

[[nodiscard]] services::CommandResult get_bdstoken(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult list_files(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult create_folder(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult rename_file(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult copy_files(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult move_files(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult delete_files(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult query_task_status(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands::file
