/*
 * Picks the data folder on each call, with nothing cached: a path the user has set wins, and the
 * platform folder is the fallback.
 */
#include "app/data_folder.h"

#include "app/settings_file.h"
#include "common/quoted_path.h"
#include "db/init_db.h"
#include "platform/folders.h"
#include "platform/logging.h"

namespace vextral::app {

std::filesystem::path default_data_dir() { return platform::app_data_dir(); }

std::filesystem::path get_data_dir() {
    constexpr std::string_view kTarget = "vextral::commands::settings";
    // The setting is looked up in the application-data folder itself, so it can be found before
    // the data folder is known.
    if (auto custom = read_custom_data_path(platform::app_data_dir())) {
        logging::info(kTarget, "使用自定义数据目录: {}", common::quoted_path(*custom));
        return *custom;
    }
    auto folder = default_data_dir();
    logging::info(kTarget, "使用默认数据目录: {}", common::quoted_path(folder));
    return folder;
}

// Resolves the folder again and so writes a log line on each call.
std::filesystem::path db_path() { return get_data_dir() / db::kDatabaseFileName; }

std::filesystem::path logs_dir() { return default_data_dir() / "logs"; }

}  // namespace vextral::app
