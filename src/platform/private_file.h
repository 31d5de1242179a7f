#pragma once
// Files of the program that hold the user's data are replaced whole: written to
// a temporary file beside them, flushed, then renamed over the old one, so a
// crash leaves either the old or the new content, never a torn file.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vextral::platform {

// Writes `contents` to `path` with mode 0600. The error text names the step.
[[nodiscard]] std::expected<void, std::string> replace_private_file(const std::filesystem::path& path, std::string_view contents);

// The whole file, or an error; a missing file is an error with `missing` set.
struct ReadError {
    bool missing;
    std::string message;
};
[[nodiscard]] std::expected<std::string, ReadError> read_whole_file(const std::filesystem::path& path);

}  // namespace vextral::platform
