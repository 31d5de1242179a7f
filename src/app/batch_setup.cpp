#include "app/batch_setup.h"

#include "batch/account_uk.h"
#include "batch/ads/clean_ads_executor.h"
#include "batch/ads/insert_ads_executor.h"
#include "batch/executor/batch_executor.h"
#include "batch/share/batch_share_executor.h"
#include "db/init_db.h"
#include "platform/crash_hook.h"
#include "platform/logging.h"

namespace vextral::app {
namespace {

constexpr std::string_view kTarget = "vextral";

// Builds one executor from fresh parts; a failure ends start-up with `fatal`.
template <typename Executor, typename MakeParts>
std::shared_ptr<Executor> build_executor(MakeParts make_parts, const char* fatal, std::string_view built) {
    try {
        auto executor = std::make_shared<Executor>(make_parts());
        logging::info(kTarget, "{}", built);
        return executor;
    } catch (const std::exception& e) {
        logging::error(kTarget, "{}: {}", fatal, e.what());
        platform::fatal(fatal);
    }
}

}  // namespace

void setup_batch(services::AppServices& services, const std::filesystem::path& data_dir) {
    auto store = run_frame::TaskHistoryDb::create(data_dir, services.clock);
    if (!store) platform::fatal("Failed to create TaskHistoryDb");
    services.history_db = *store;
    auto closed = services.history_db->close_abandoned("程序退出时任务仍在运行");
    if (closed && *closed > 0) logging::info("vextral::commands::batch", "已关闭 {} 个遗留的运行中批量任务", *closed);

    auto find_uk = batch::stored_account_uk(data_dir / db::kDatabaseFileName);
    services.batch_executor = std::make_shared<batch::BatchExecutor>(batch::BatchExecutor::Parts{
        .client = std::make_shared<file_api::FileApiClient>(services.settings.drive_origin),
        .config = services.batch_config,
        .rate_limiter = services.rate_limiter,
        .history_db = services.history_db,
        .clock = services.clock,
        .find_uk = find_uk,
    });
    logging::info("vextral", "批量处理执行器初始化成功");
}

void setup_ads_and_share(services::AppServices& services, const std::filesystem::path& data_dir) {
    auto find_uk = batch::stored_account_uk(data_dir / db::kDatabaseFileName);
    // Each of these executors has a drive client of its own.
    auto parts = [&] {
        return batch::ExecutorParts{std::make_shared<file_api::FileApiClient>(services.settings.drive_origin),
                             services.batch_config, services.rate_limiter, services.history_db, services.clock, find_uk};
    };
    services.insert_ads_executor =
        build_executor<batch::InsertAdsExecutor>(parts, "Failed to create InsertAdsExecutor", "插广告执行器初始化成功");
    services.clean_ads_executor =
        build_executor<batch::CleanAdsExecutor>(parts, "Failed to create CleanAdsExecutor", "清广告执行器初始化成功");
    services.batch_share_executor =
        build_executor<batch::BatchShareExecutor>(parts, "Failed to create BatchShareExecutor", "批量分享执行器初始化成功");
}

}  // namespace vextral::app
