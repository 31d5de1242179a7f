#include "drive_run/missing_file_list.h"

#include <fmt/format.h>

namespace vextral::drive_run {

std::string missing_file_list(std::string_view what, std::string_view folder) {
    if (folder.empty()) return fmt::format("{}失败: {}", what, kMissingFileListReason);
    return fmt::format("{}失败（{}）: {}", what, folder, kMissingFileListReason);
}

}  // namespace vextral::drive_run
