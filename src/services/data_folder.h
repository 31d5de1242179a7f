#pragma once
// The data folder: the default one, or the user's own (key custom_data_path of
// store.json in the application-data folder).

#include <filesystem>
#include <mutex>

namespace vextral::services {

// The data folder in force for this run. It is resolved once, on first use
// at start, after carrying out a change of folder made in the previous run,
// and then kept: a change made now takes effect at the next start, so that
// every reader and writer of the database agrees on one folder throughout.
class DataFolderInUse {
public:
    const std::filesystem::path& path();
    std::filesystem::path db_path();

private:
    std::once_flag resolved_;
    std::filesystem::path path_;
};

// Carries out a pending change of the data folder (the database snapshot and
// the rate-limit file go into the chosen folder), then resolves the folder. A
// change that cannot be carried out is undone, and the old folder stays.
std::filesystem::path settle_data_folder();

// The default data folder; on Linux it is the application-data folder itself.
std::filesystem::path default_data_dir();
// Resolves the data folder from store.json now and logs which one it took.
std::filesystem::path get_data_dir();
// "logs" of the default data folder: a custom data folder never moves it.
std::filesystem::path logs_dir();

}  // namespace vextral::services
