#pragma once
// The batch configuration the program runs with: the data folder's
// batch_config.toml, the file the settings page writes, so that a saved table is
// the one in force.

#include <filesystem>

#include "pacing/batch_config.h"

namespace vextral::pacing {

// What start-up builds the rate limiter from and the executors start with:
// batch_config.toml of the data folder as it is, with unusable values
// replaced; the built-in configuration when the file is missing or cannot be read.
BatchConfig load_startup_batch_config(const std::filesystem::path& data_dir);

}  // namespace vextral::pacing
