#pragma once
// The data folder: the default one, or the user's own (key custom_data_path of
// store.json in the application-data folder), resolved afresh on each call.

#include <filesystem>

namespace vextral::app {

// The default data folder; on Linux it is the application-data folder itself.
std::filesystem::path default_data_dir();
// Resolves the data folder now and logs which one it took.
std::filesystem::path get_data_dir();
// The database file inside the data folder.
std::filesystem::path db_path();
// "logs" of the default data folder: a custom data folder never moves it.
std::filesystem::path logs_dir();

}  // namespace vextral::app
