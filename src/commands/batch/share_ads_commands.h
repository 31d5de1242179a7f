#pragma once
// The start commands of bulk sharing and of cleaning and inserting
// advertisement files.

#include "app/command.h"

namespace vextral::commands::batch {

app::CommandResult batch_share_files(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult batch_clean_ads(const common::CommandArgs& args, app::CommandContext& context);
app::CommandResult batch_insert_ads(const common::CommandArgs& args, app::CommandContext& context);

}  // namespace vextral::commands::batch
