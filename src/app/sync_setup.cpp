/*
 * Opens the sync store in the data folder, builds the scheduler over it and the other services,
 * then gives the scheduler its window and starts it. The executor factory is read from the
 * services here, so it has to be set before the call.
 */
#include "app/sync_setup.h"

#include "baidu_sync/scheduler.h"
#include "baidu_sync/sync_db.h"
#include "platform/crash_hook.h"
#include "platform/logging.h"

namespace vextral::app {

void setup_sync(services::AppServices& services, const std::filesystem::path& data_dir) {
    constexpr std::string_view kTarget = "vextral";
    auto store = baidu_sync::BaiduSyncDb::open(data_dir, services.clock);
    if (!store) {
        logging::error("vextral::baidu_sync::db", "{}", store.error());
        platform::fatal("Failed to create BaiduSyncDb");
    }
    services.sync_db = *store;
    services.sync_scheduler = std::make_shared<baidu_sync::BaiduSyncScheduler>(baidu_sync::BaiduSyncScheduler::Parts{
        .db = services.sync_db,
        .history_db = services.history_db,
        .rate_limiter = services.rate_limiter,
        .clock = services.clock,
        .executor_factory = services.sync_executor_factory,
    });
    logging::info(kTarget, "百度同步调度器初始化成功");
    // Set before start(), so the event channel is in place when background polling begins.
    services.sync_scheduler->set_window(platform::Window{"main", services.events});
    logging::info(kTarget, "百度同步调度器窗口引用已设置");
    services.sync_scheduler->start();
    logging::info(kTarget, "百度同步调度器后台轮询已启动");
}

}  // namespace vextral::app
