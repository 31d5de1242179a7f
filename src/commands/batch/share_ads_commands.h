#pragma once
// The start commands of bulk sharing and of cleaning and inserting
// advertisement files.

#include "services/command.h"

namespace vextral::commands::batch {

[[nodiscard]] services::CommandResult batch_share_files(const common::CommandArgs& args, services::CommandContext& context);
// Lists what batch_clean_ads would delete, deleting nothing: {matches: [{path,
// is_dir}], scanned_folders, failed_folders}.
[[nodiscard]] services::CommandResult scan_clean_ads(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult batch_clean_ads(const common::CommandArgs& args, services::CommandContext& context);
[[nodiscard]] services::CommandResult batch_insert_ads(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands::batch
