#pragma once
// Start-up of sync tasks, after the batch setup: the store, then the
// scheduler over the store, the history store, the limiter, the clock and the
// executor factory, given the main window's event channel (headless too, so
// schedules run without a page) and started.

#include <filesystem>

#include "services/app_services.h"

namespace vextral::app {

// A store that cannot open ends the program ("Failed to create BaiduSyncDb").
void setup_sync(services::AppServices& services, const std::filesystem::path& data_dir);

}  // namespace vextral::app
