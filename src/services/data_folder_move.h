#pragma once
// Carrying the data into the folder a change of data folder chose. The start
// after the change does it, with the data of the folder in use then: the
// database as one snapshot, the rate-limit file and the credential file
// unless the chosen folder has its own. Each is written beside its place
// first and put in place only once all are written, so a move that fails
// leaves the chosen folder as it found it, and one cut short by a kill
// leaves only temporary copies, which the next start removes before it
// tries again. The chosen folder's own older database, if any, is kept
// aside as "<name>.backup.<unix seconds>".
//
// What can be known beforehand is checked when the change is asked for, and
// again before the move: no name the move writes in the chosen folder is a
// link (the data would land wherever it points), and the folder has room for
// the database.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/folder_lock.h"

namespace vextral::services {

inline constexpr std::string_view kRateLimitFileName = "batch_config.toml";

// Where the credential file of a data folder lies, when no Secret Service
// holds the credentials (platform/credential_store).
std::filesystem::path credential_file(const std::filesystem::path& folder);

// Why `to` cannot take the data of `from`, in the user's words; nothing when it can.
[[nodiscard]] std::expected<void, std::string> check_move_target(const std::filesystem::path& from,
                                                                 const std::filesystem::path& to);

// Carries the data of `from` into `to`, under the lock of `to`, which it
// answers for the run to hold. When it did not happen: the reason, and `to`
// holds nothing the attempt made.
[[nodiscard]] std::expected<platform::FolderLock, std::string> move_data(const std::filesystem::path& from,
                                                                         const std::filesystem::path& to);

}  // namespace vextral::services
