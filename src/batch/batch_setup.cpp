/*
 * Builds the services batch runs depend on and stores them in the shared AppServices: the task
 * history database first, then the executor, which takes that database as one of its parts.
 */
#include "batch/batch_setup.h"

#include "batch/account_uk.h"
#include "batch/executor/batch_executor.h"
#include "db/init_db.h"
#include "platform/crash_hook.h"
#include "platform/logging.h"

namespace vextral::batch {

void setup_batch(app::AppServices& services, const std::filesystem::path& data_dir) {
    auto store = batch::TaskHistoryDb::create(data_dir, services.clock);
    if (!store) platform::fatal("Failed to create TaskHistoryDb");
    services.history_db = *store;
    // Done before the executor exists, so no run started through it can be among the tasks closed
    // here. An error from this call does not hold up the start.
    auto closed = services.history_db->close_abandoned("程序退出时任务仍在运行");
    if (closed && *closed > 0) logging::info("vextral::commands::batch", "已关闭 {} 个遗留的运行中批量任务", *closed);

    services.batch_executor = std::make_shared<BatchExecutor>(BatchExecutor::Parts{
        .client = std::make_shared<file_api::FileApiClient>(services.settings.drive_origin),
        .config = services.batch_config,
        .conflict_manager = services.conflict_manager,
        .rate_limiter = services.rate_limiter,
        .history_db = services.history_db,
        .clock = services.clock,
        .find_uk = stored_account_uk(data_dir / db::kDatabaseFileName),
    });
    logging::info("vextral", "批量处理执行器初始化成功");
}

}  // namespace vextral::batch
