#pragma once
// Where the data lives: get_db_path, get_data_path, set_data_path and
// reset_data_path. A change is written at once and carried out by the next
// start; until then everything stays on the folder in use.

#include <string_view>

#include "services/command.h"

namespace vextral::commands::settings {

// Sent at start when the change of data folder asked for in the last run
// could not be carried out, and kept for every page that opens later in the
// run: {"target", "folder", "reason"}, the folder chosen, the one still in
// use, and why.
inline constexpr std::string_view kMoveFailedEvent = "data-folder-move-failed";

// True when both texts name the same folder, compared component by component:
// "/" and "\" are one separator; repeated and trailing separators and "."
// components do not count; letter case does.
bool same_folder(std::string_view a, std::string_view b);

[[nodiscard]] services::CommandResult get_db_path(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult get_data_path(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult set_data_path(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult reset_data_path(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands::settings
