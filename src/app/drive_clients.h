#pragma once
// Builds the one managed BaiduClient and FileApiClient from the drive origin
// setting. Start-up calls it once, before any command runs.

#include "services/app_services.h"
#include "baidu_api/baidu_client.h"
#include "file_api/file_api_client.h"

namespace vextral::app {

void install_drive_clients(services::AppServices& services);

}  // namespace vextral::app
