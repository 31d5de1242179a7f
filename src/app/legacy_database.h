#pragma once
// An earlier version named its database file set netdisk.db; it is renamed to
// vextral.db (with its -wal and -shm companions) where that name is still free.

#include <filesystem>

namespace vextral::app {

void rename_legacy_database(const std::filesystem::path& app_dir);

}  // namespace vextral::app
