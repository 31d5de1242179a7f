#pragma once
// store.json in the application-data folder: the key custom_data_path names the
// data folder the user chose. Rewritten through a temporary file and a rename,
// so a crash never leaves a torn file behind.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vextral::services {

inline constexpr std::string_view kSettingsFileName = "store.json";

// The custom data folder if it counts: the file parses as a JSON object whose
// custom_data_path is a non-empty string naming an existing path (or one whose
// existence cannot be checked).
std::optional<std::filesystem::path> read_custom_data_path(const std::filesystem::path& app_dir);

// Sets custom_data_path to `value`, keeping every other key; keys sorted,
// two-space indent, no final newline. Error: "保存配置失败: {}".
[[nodiscard]] std::expected<void, std::string> write_custom_data_path(const std::filesystem::path& app_dir, std::string_view value);

// The folder whose data the next start copies into the chosen data folder
// (key pending_move_from): set by a change of the data folder, cleared once
// the start has carried it out.
std::optional<std::filesystem::path> read_pending_move(const std::filesystem::path& app_dir);

// Sets custom_data_path and, when `move_from` is given, pending_move_from (else
// removes it), in one rewrite. Error: "保存配置失败: {}".
[[nodiscard]] std::expected<void, std::string> write_data_path_setting(const std::filesystem::path& app_dir, std::string_view value,
                                                         const std::optional<std::filesystem::path>& move_from);

// The folder a change of data folder copied the data out of (key
// leftover_data_from): its copies go once the new folder's database is in use.
std::optional<std::filesystem::path> read_leftover_folder(const std::filesystem::path& app_dir);
// Sets leftover_data_from, or removes it. Error: "保存配置失败: {}".
[[nodiscard]] std::expected<void, std::string> write_leftover_folder(const std::filesystem::path& app_dir,
                                                       const std::optional<std::filesystem::path>& folder);

// custom_data_path as written, whether or not the folder exists ("" when none).
std::string configured_data_path(const std::filesystem::path& app_dir);

}  // namespace vextral::services
