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
    // "logs" of the folder in use: the program's log follows its data.
    std::filesystem::path logs_path();

private:
    std::once_flag resolved_;
    std::filesystem::path path_;
};

// Carries out a pending change of the data folder (the database snapshot, the
// rate-limit file and the credential file go into the chosen folder), then
// resolves the folder. A change that cannot be carried out is undone, and the
// old folder stays. After a change the old folder's copies stay until
// remove_leftover_copies.
std::filesystem::path settle_data_folder();

// Once the database of `in_use` has been opened and migrated: the copies a
// change of folder left in the folder it came from (database, credential file,
// rate-limit file) are deleted, each only where `in_use` holds its own. What
// cannot be deleted is logged and tried again at the next start.
void remove_leftover_copies(const std::filesystem::path& in_use);

// The default data folder; on Linux it is the application-data folder itself.
std::filesystem::path default_data_dir();
// Resolves the data folder from store.json now and logs which one it took.
std::filesystem::path get_data_dir();
// "logs" of the data folder the next start uses, resolved without a log line
// (the log is not set up yet when it is asked).
std::filesystem::path logs_dir();

}  // namespace vextral::services
