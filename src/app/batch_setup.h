#pragma once
// The batch part of the setup step: the history store (closing rows that an
// earlier process left "running") and the batch executor.

#include <filesystem>

#include "services/app_services.h"

namespace vextral::app {

// Ends the program with a fatal error when the store cannot be opened.
void setup_batch(services::AppServices& services, const std::filesystem::path& data_dir);

}  // namespace vextral::app
