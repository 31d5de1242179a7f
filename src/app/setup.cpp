#include "app/setup.h"

#include "services/data_folder.h"
#include "services/leftover_copies.h"
#include "app/legacy_database.h"
#include "commands/auth/auth_setup.h"
#include "commands/crash/crash_commands.h"
#include "commands/settings/data_path.h"
#include "app/batch_setup.h"
#include "baidu_sync/executor/baidu_sync_executor.h"
#include "app/sync_setup.h"
#include "app/share_transfer_setup.h"
#include "share_monitor/share_monitor_db.h"
#include "platform/crash_report.h"
#include "db/init_db.h"
#include "platform/crash_hook.h"
#include "platform/folders.h"
#include "platform/logging.h"

namespace vextral::app {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "vextral";

// The crash log stays until the interface sends it; the event is retained, so
// the page that mounts the crash dialog later still receives it.
void report_left_over_crash(services::AppServices& services) {
    auto text = platform::read_text_file(platform::crash_log_path());
    if (!text) return;
    logging::warn(kTarget, "检测到待上报的崩溃日志");
    services.events->emit_retained(commands::crash::kCrashDetectedEvent, *text);
}

// The user who asked for the move is told why it did not happen, whenever
// the page opens during this run.
void report_failed_move(services::AppServices& services) {
    const auto& failed = services.data_folder->failed_move();
    if (!failed) return;
    services.events->emit_retained(std::string(commands::settings::kMoveFailedEvent),
                                   {{"target", failed->to.string()}, {"folder", failed->from.string()}, {"reason", failed->reason}});
}

}  // namespace

void setup_app(services::AppServices& services) {
    auto app_dir = platform::app_data_dir();
    if (app_dir.empty()) platform::fatal("无法获取应用数据目录");
    platform::ensure_private_dir(app_dir);  // a failure shows later, where the folder is needed

    rename_legacy_database(app_dir);
    report_left_over_crash(services);

    auto data_dir = services.data_folder->path();
    std::error_code ec;
    if (!fs::exists(data_dir, ec)) platform::ensure_private_dir(data_dir);
    logging::info(kTarget, "数据目录: {}", data_dir.string());
    report_failed_move(services);

    if (auto done = db::init_db(data_dir); !done) {
        logging::error("vextral::db", "{}", done.error().text());
        platform::fatal("Failed to init database");
    }
    // The database of this folder is open and migrated: the copies a change of
    // folder left behind are no longer the only ones.
    services::remove_leftover_copies(data_dir);

    // The executors in the order their start-up lines are read in.
    setup_batch(services, data_dir);
    setup_share_transfer(services, data_dir);
    setup_ads_and_share(services, data_dir);
    if (!services.sync_executor_factory && services.file_api_client) {
        auto polling = std::max<std::uint64_t>(services.batch_config->current().batch_operations.polling_interval, 100);
        services.sync_executor_factory = baidu_sync::executor::make_executor_factory(
            {services.file_api_client, services.clock, std::chrono::milliseconds(polling)});
    }
    setup_sync(services, data_dir);

    auto share_monitor = share_monitor::ShareMonitorDb::create(data_dir, services.clock);
    if (!share_monitor) platform::fatal("Failed to create ShareMonitorDb");
    services.share_monitor_db = *share_monitor;

    // Later parts of start-up join here, in this order: the sync store, the
    // history store, the six batch executors, the share-monitor store, the sync
    // scheduler (window, then start), the batch task registry, the maker-service
    // session, the tray, and bringing the main window to the front.

    services.auth = commands::auth::setup_auth_state(services.settings, data_dir);
}

}  // namespace vextral::app
