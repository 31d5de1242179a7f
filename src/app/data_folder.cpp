#include "app/data_folder.h"

#include "platform/folders.h"

namespace vextral::app {

std::filesystem::path get_data_dir() { return platform::app_data_dir(); }

std::filesystem::path db_path() { return get_data_dir() / "vextral.db"; }

}  // namespace vextral::app
