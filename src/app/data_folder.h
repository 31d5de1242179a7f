#pragma once
// The data folder: the default one, or the user's own (key custom_data_path of
// store.json in the application-data folder), resolved afresh on each call.

#include <filesystem>

namespace vextral::app {

// Resolves the data folder now and logs which one it took.
std::filesystem::path get_data_dir();
// The database file inside the data folder.
std::filesystem::path db_path();

}  // namespace vextral::app
