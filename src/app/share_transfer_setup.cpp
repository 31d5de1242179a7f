/*
 * Builds the transfer executor first and the smart-link executor second, and stores both in the
 * services. The configuration, limiter, history store and clock are taken from the services as
 * they stand, so they have to be filled before the call. An exception from either construction
 * becomes a fatal error.
 */
#include "app/share_transfer_setup.h"

#include "batch/account_uk.h"
#include "batch/smart_link/smart_link_executor.h"
#include "batch/transfer/transfer_executor.h"
#include "db/init_db.h"
#include "platform/crash_hook.h"
#include "platform/logging.h"

namespace vextral::app {

void setup_share_transfer(services::AppServices& services, const std::filesystem::path& data_dir) {
    constexpr std::string_view kTarget = "vextral";
    try {
        services.transfer_executor = std::make_shared<batch::BaiduTransferExecutor>(batch::BaiduTransferExecutor::Parts{
            .client = std::make_shared<file_api::FileApiClient>(services.settings.drive_origin),
            .config = services.batch_config,
            .rate_limiter = services.rate_limiter,
            .history_db = services.history_db,
            .clock = services.clock,
            .find_uk = batch::stored_account_uk(data_dir / db::kDatabaseFileName),
        });
    } catch (const std::exception&) {
        platform::fatal("Failed to create Baidu Transfer Executor");
    }
    logging::info(kTarget, "百度转存执行器初始化成功");
    try {
        // Receives the same shared transfer executor that was stored above, so this step cannot
        // move ahead of it.
        services.smart_link_executor = std::make_shared<batch::SmartLinkExecutor>(services.transfer_executor);
    } catch (const std::exception&) {
        platform::fatal("Failed to create SmartLinkExecutor");
    }
    logging::info(kTarget, "智能转链执行器初始化成功");
}

}  // namespace vextral::app
