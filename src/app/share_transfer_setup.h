#pragma once
// The share-link part of the setup step: the transfer executor, then the
// smart-link executor around it. Runs after the batch executor exists.

#include <filesystem>

#include "services/app_services.h"

namespace vextral::app {

// Ends the program with a fatal error when an executor cannot be built.
void setup_share_transfer(services::AppServices& services, const std::filesystem::path& data_dir);

}  // namespace vextral::app
