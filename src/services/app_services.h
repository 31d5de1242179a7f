#pragma once
// The objects that live for the whole process and that command handlers ask
// for. Start-up and the setup step fill it once; nothing is replaced later.

#include <memory>

#include "pacing/batch_config.h"
#include "pacing/live_batch_config.h"
#include "pacing/rate_limiter.h"
#include "services/app_state.h"
#include "services/data_folder.h"
#include "services/program_settings.h"
#include "services/auth_state.h"
#include "batch/conflict.h"
#include "batch/task_registry.h"
#include "run_frame/task_history.h"
#include "baidu_sync/sync_executor.h"
#include "share_monitor/collection_claims.h"
#include "platform/event_hub.h"
#include "platform/headless_window_host.h"
#include "platform/window_host.h"
#include "runtime/clock.h"

namespace vextral::batch {
class BatchExecutor;
class BatchShareExecutor;
class CleanAdsExecutor;
class InsertAdsExecutor;
class BaiduTransferExecutor;
class SmartLinkExecutor;
}
namespace vextral::baidu_sync {
class BaiduSyncDb;
class BaiduSyncScheduler;
}
namespace vextral::baidu_api {
class BaiduClient;
}
namespace vextral::file_api {
class FileApiClient;
}
namespace vextral::share_monitor {
class ShareMonitorDb;
}

namespace vextral::services {

struct AppServices {
    ProgramSettings settings;
    // The data folder of this run: every reader and writer of the database uses it.
    std::shared_ptr<DataFolderInUse> data_folder = std::make_shared<DataFolderInUse>();
    std::shared_ptr<platform::EventHub> events = std::make_shared<platform::EventHub>();
    std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
    std::shared_ptr<AppState> app_state = std::make_shared<AppState>();

    // The pacing in force; start-up fills both from pacing::load_startup_batch_config().
    std::shared_ptr<pacing::LiveBatchConfig> batch_config = std::make_shared<pacing::LiveBatchConfig>();
    std::shared_ptr<pacing::ApiRateLimiter> rate_limiter =
        std::make_shared<pacing::ApiRateLimiter>(pacing::BatchConfig::defaults().api_rate_limit, clock);
    // The drive clients, built from settings.drive_origin by install_drive_clients.
    std::shared_ptr<baidu_api::BaiduClient> baidu_client;
    std::shared_ptr<file_api::FileApiClient> file_api_client;
    // Desktop mode puts its GTK host here before the bridge serves the first call.
    std::shared_ptr<platform::WindowHost> windows = std::make_shared<platform::HeadlessWindowHost>();
    // The maker-service session; built by the setup step.
    std::shared_ptr<services::AuthAppState> auth;

    // Batch tasks: history store, stoppable tasks, conflict answers, executor.
    std::shared_ptr<run_frame::TaskHistoryDb> history_db;
    std::shared_ptr<batch::BatchTaskRegistry> batch_registry = std::make_shared<batch::BatchTaskRegistry>();
    std::shared_ptr<batch::ConflictManager> conflict_manager = std::make_shared<batch::ConflictManager>();
    std::shared_ptr<batch::BatchExecutor> batch_executor;
    // Bulk sharing and advertisement files.
    std::shared_ptr<batch::InsertAdsExecutor> insert_ads_executor;
    std::shared_ptr<batch::CleanAdsExecutor> clean_ads_executor;
    std::shared_ptr<batch::BatchShareExecutor> batch_share_executor;
    // Share-link transfer, and smart links, which send their transfers through it.
    std::shared_ptr<batch::BaiduTransferExecutor> transfer_executor;
    std::shared_ptr<batch::SmartLinkExecutor> smart_link_executor;

    // Sync tasks: store and scheduler, built by the setup step. The executor
    // installs its factory here before setup; none means every run fails to
    // build with "同步执行器尚未安装".
    std::shared_ptr<baidu_sync::BaiduSyncDb> sync_db;
    std::shared_ptr<baidu_sync::BaiduSyncScheduler> sync_scheduler;
    baidu_sync::SyncExecutorFactory sync_executor_factory;

    // The share monitor: its store (built by the setup step) and the accounts being collected.
    std::shared_ptr<share_monitor::ShareMonitorDb> share_monitor_db;
    std::shared_ptr<share_monitor::CollectionClaims> share_collections =
        std::make_shared<share_monitor::CollectionClaims>();

};

}  // namespace vextral::services
