#pragma once
// The interactive file commands: one account's bdstoken, folder listings and
// single drive operations, each exactly one request to the drive with no
// pacing, retry or polling (the interface polls with query_task_status). The
// cookies, and for writes the bdstoken, come with every call.

#include "app/command.h"

namespace vextral::commands::file {

app::CommandResult get_bdstoken(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult list_files(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult create_folder(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult rename_file(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult copy_files(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult move_files(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult delete_files(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult query_task_status(const common::CommandArgs& args, app::CommandContext& context);

}  // namespace vextral::commands::file
