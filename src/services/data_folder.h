#pragma once
// The data folder: the default one, or the user's own (key custom_data_path of
// store.json in the application-data folder).

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/folder_lock.h"

namespace vextral::services {

// A change of data folder whose move did not happen at start.
struct FailedMove {
    std::filesystem::path to;    // the folder chosen
    std::filesystem::path from;  // the folder the run goes on with, data and all
    std::string reason;
};

// The data folder as the start settled it.
struct SettledFolder {
    std::filesystem::path path;
    std::optional<FailedMove> failed_move;
    // Held on the folder the data moved into, once it has.
    std::optional<platform::FolderLock> moved_lock;
};

// The data folder in force for this run. It is resolved once, on first use
// at start, after carrying out a change of folder made in the previous run,
// and then kept: a change made now takes effect at the next start, so that
// every reader and writer of the database agrees on one folder throughout.
class DataFolderInUse {
public:
    const std::filesystem::path& path();
    std::filesystem::path db_path();
    // The change of folder that could not be carried out at this start, to be told.
    const std::optional<FailedMove>& failed_move();

private:
    void resolve();

    std::once_flag resolved_;
    std::filesystem::path path_;
    std::optional<FailedMove> failed_move_;
    std::optional<platform::FolderLock> moved_lock_;
};

// Carries out a pending change of the data folder (services/data_folder_move),
// then resolves the folder. A change that cannot be carried out is undone, and
// the old folder stays.
SettledFolder settle_data_folder();

// The folder whose database holds the data now: the one a pending change
// moves out of, else the data folder. A start locks it before anything else.
std::filesystem::path folder_holding_the_data();

// The default data folder; on Linux it is the application-data folder itself.
std::filesystem::path default_data_dir();
// Resolves the data folder from store.json now and logs which one it took.
std::filesystem::path get_data_dir();
// "logs" of the default data folder: a custom data folder never moves it.
std::filesystem::path logs_dir();

}  // namespace vextral::services
