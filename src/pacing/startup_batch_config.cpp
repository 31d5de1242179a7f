/*
 * Reads the data folder's batch_config.toml and turns an empty result into the built-in defaults.
 */
#include "pacing/startup_batch_config.h"

namespace vextral::pacing {

BatchConfig load_startup_batch_config(const std::filesystem::path& data_dir) {
    auto config = BatchConfig::load(data_dir / "batch_config.toml");
    return config ? std::move(*config) : BatchConfig::defaults();
}

}  // namespace vextral::pacing
