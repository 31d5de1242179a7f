#pragma once
// Opens vextral.db in the data folder, brings its schema up to date and closes
// it again, before any store opens its own connection.

#include <filesystem>

#include "db/sqlite.h"

namespace vextral::db {

inline constexpr std::string_view kDatabaseFileName = "vextral.db";

[[nodiscard]] Result<void> init_db(const std::filesystem::path& data_dir);

}  // namespace vextral::db
