#pragma once
// Browsing another person's share link or a friend's shared folder while a
// sync task is edited: the share's key (cached per account as sync runs
// cache it), its listings, and one page of a friend's folder. One client
// operation per call, no pacing or retry; a non-zero errno is a result.

#include "services/command.h"

namespace vextral::commands::file {

[[nodiscard]] services::CommandResult get_baidu_share_sekey_cached(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult list_baidu_share_sekey(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult list_baidu_share_files(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult list_baidu_friend_files_cmd(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands::file
