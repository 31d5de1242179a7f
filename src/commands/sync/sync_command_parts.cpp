#include "commands/sync/sync_command_parts.h"

namespace vextral::commands::sync {

baidu_sync::BaiduSyncDb& store_of(services::CommandContext& context) { return *context.services.sync_db; }
baidu_sync::BaiduSyncScheduler& scheduler_of(services::CommandContext& context) { return *context.services.sync_scheduler; }

}  // namespace vextral::commands::sync
