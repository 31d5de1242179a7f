#pragma once
// Where the program keeps its files on Linux. The application-data folder and
// the default data folder are one folder; file names are case-sensitive here.

#include <filesystem>

namespace vextral::platform {

// $XDG_DATA_HOME/vextral, else ~/.local/share/vextral.
std::filesystem::path app_data_dir();
// $XDG_STATE_HOME/vextral/logs, else ~/.local/state/vextral/logs.
std::filesystem::path framework_log_dir();
// $XDG_RUNTIME_DIR/vextral, else /tmp/vextral-<uid>: the per-user temporary folder.
std::filesystem::path user_temp_dir();

// Creates `dir` and its missing parents, each with mode 0700, and sets `dir` to 0700.
bool ensure_private_dir(const std::filesystem::path& dir);

}  // namespace vextral::platform
