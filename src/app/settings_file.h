#pragma once
// store.json in the application-data folder: the key custom_data_path names the
// data folder the user chose. Rewritten through a temporary file and a rename,
// so a crash never leaves a torn file behind.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vextral::app {

inline constexpr std::string_view kSettingsFileName = "store.json";

// The custom data folder if it counts: the file parses as a JSON object whose
// custom_data_path is a non-empty string naming an existing path (or one whose
// existence cannot be checked).
std::optional<std::filesystem::path> read_custom_data_path(const std::filesystem::path& app_dir);

// Sets custom_data_path to `value`, keeping every other key; keys sorted,
// two-space indent, no final newline. Error: "保存配置失败: {}".
std::expected<void, std::string> write_custom_data_path(const std::filesystem::path& app_dir, std::string_view value);

}  // namespace vextral::app
