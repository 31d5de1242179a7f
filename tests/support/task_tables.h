#pragma once
// The two task tables in a fresh vextral.db, for store tests.

#include <filesystem>

namespace vextral::testing {

void create_task_tables(const std::filesystem::path& data_dir);

}  // namespace vextral::testing
