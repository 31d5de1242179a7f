#include "pacing/startup_batch_config.h"

#include "app/data_folder.h"

namespace vextral::pacing {

std::filesystem::path batch_config_file() { return app::get_data_dir() / "batch_config.toml"; }

BatchConfig load_startup_batch_config() {
    auto config = BatchConfig::load(batch_config_file());
    return config ? std::move(*config) : BatchConfig::defaults();
}

}  // namespace vextral::pacing
