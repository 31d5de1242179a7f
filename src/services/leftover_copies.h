#pragma once
// What a change of data folder leaves in the folder it came from: the copies
// of the database, the credential file and the rate-limit file. They stay
// until the new folder's database is open, so that a failed start still finds
// the data, and go then.

#include <filesystem>

namespace vextral::services {

// Once the database of `in_use` has been opened and migrated: the copies a
// change of folder left behind are deleted, each only where `in_use` holds its
// own. What cannot be deleted is logged and tried again at the next start.
void remove_leftover_copies(const std::filesystem::path& in_use);

}  // namespace vextral::services
