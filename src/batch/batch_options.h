#pragma once
// The options of batch copy, move and rename.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vextral::batch {

struct BatchOptions {
    bool recursive = false;                              // rename: descend into sub-folders
    std::optional<std::vector<std::string>> file_types;  // copy, move: extensions without the dot
    std::string target_type = "all";                     // rename: "all", "dirs_only", "files_only"
};

// An object, or [recursive, file_types, target_type].
[[nodiscard]] std::expected<BatchOptions, std::string> read_batch_options(const nlohmann::json& value);

}  // namespace vextral::batch
