/*
 * Fills the service slots with two clients on one origin; `app_state->client` is taken from
 * `baidu_client`, so that is built first.
 */
#include "app/drive_clients.h"

namespace vextral::app {

void install_drive_clients(services::AppServices& services) {
    const auto& origin = services.settings.drive_origin;
    services.baidu_client = std::make_shared<baidu_api::BaiduClient>(origin);
    services.file_api_client = std::make_shared<file_api::FileApiClient>(origin);
    services.app_state->client = services.baidu_client;
}

}  // namespace vextral::app
