#pragma once
// A path as log lines show it: in double quotes, each backslash doubled.

#include <filesystem>
#include <string>

namespace vextral::common {

std::string quoted_path(const std::filesystem::path& path);

}  // namespace vextral::common
