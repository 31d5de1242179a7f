/*
 * Reads and rewrites the JSON object in store.json, which holds the chosen data folder and the two
 * folder names that a change of data folder leaves for later. Reads go through read_object and
 * treat a missing file, broken JSON or a value of the wrong type alike, as no setting. Writes go
 * through edit_settings, which loads the object, changes it in memory and hands the whole text to
 * replace_file. No lock is taken here, and nothing is cached between calls.
 */
#include "services/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vextral::services {
namespace fs = std::filesystem;
namespace {

// The file's object, or nullopt when it is missing, unreadable or not an object.
std::optional<nlohmann::json> read_object(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    // A syntax error comes back as a discarded value instead of an exception, so broken text reads
    // like an absent file.
    auto parsed = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

// write may take only part of the text, so the loop drops what was taken and goes on with the
// rest; a call interrupted by a signal is simply repeated.
std::expected<void, std::string> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        auto written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

[[nodiscard]] std::expected<void, std::string> replace_file(const fs::path& file, std::string_view text) {
    // mkstemp replaces the six X's in this very string, so they must stay at its end, and temp
    // holds the real name afterwards.
    std::string temp = file.string() + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());  // 0600, in the same folder so the rename stays on one file system
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    auto written = write_all(fd, text);
    // The bytes are flushed before the rename; otherwise a crash could leave the final name on a
    // file whose content never reached the disk.
    if (written && ::fsync(fd) != 0) written = std::unexpected(std::string(std::strerror(errno)));
    ::close(fd);
    if (written && ::rename(temp.c_str(), file.c_str()) != 0) written = std::unexpected(std::string(std::strerror(errno)));
    // After a successful rename the temporary name is gone, so only a failed attempt has something
    // to remove.
    if (!written) ::unlink(temp.c_str());
    return written;
}

}  // namespace

std::optional<fs::path> read_custom_data_path(const fs::path& app_dir) {
    auto object = read_object(app_dir / kSettingsFileName);
    if (!object) return std::nullopt;
    auto it = object->find("custom_data_path");
    if (it == object->end() || !it->is_string()) return std::nullopt;
    auto value = it->get<std::string>();
    if (value.empty()) return std::nullopt;
    std::error_code ec;
    // A folder that is there but cannot be looked at (no permission, a link
    // loop) still counts: opening its database then fails with a clear error,
    // instead of the program quietly starting on the default folder.
    if (!fs::exists(fs::path(value), ec) && !ec) return std::nullopt;
    return fs::path(value);
}

namespace {

constexpr std::string_view kPendingMoveKey = "pending_move_from";
constexpr std::string_view kLeftoverKey = "leftover_data_from";

// Gives the text as stored, even when it is empty; callers decide what an empty value means.
std::optional<std::string> read_text_key(const fs::path& app_dir, std::string_view key) {
    auto object = read_object(app_dir / kSettingsFileName);
    if (!object) return std::nullopt;
    auto it = object->find(key);
    if (it == object->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Rewrites store.json with `edit` applied, keeping every other key.
template <typename Edit>
[[nodiscard]] std::expected<void, std::string> edit_settings(const fs::path& app_dir, Edit edit) {
    auto file = app_dir / kSettingsFileName;
    // A missing file starts as an empty object, so the first write creates it.
    auto object = read_object(file).value_or(nlohmann::json::object());
    edit(object);
    // nlohmann::json keeps its keys sorted; outside text that is not UTF-8 is replaced, never thrown on.
    auto text = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    auto written = replace_file(file, text);
    if (!written) return std::unexpected(fmt::format("保存配置失败: {}", written.error()));
    return {};
}

}  // namespace

std::expected<void, std::string> write_custom_data_path(const fs::path& app_dir, std::string_view value) {
    return edit_settings(app_dir, [&](nlohmann::json& object) { object["custom_data_path"] = std::string(value); });
}

std::optional<fs::path> read_pending_move(const fs::path& app_dir) {
    auto from = read_text_key(app_dir, kPendingMoveKey);
    if (!from || from->empty()) return std::nullopt;
    return fs::path(*from);
}

// Both keys change in one rewrite, so a crash cannot leave the new folder chosen without the note
// of where its data still lies. Without move_from an older pending move is dropped; erasing an
// absent key does nothing.
std::expected<void, std::string> write_data_path_setting(const fs::path& app_dir, std::string_view value,
                                                         const std::optional<fs::path>& move_from) {
    return edit_settings(app_dir, [&](nlohmann::json& object) {
        object["custom_data_path"] = std::string(value);
        if (move_from) {
            object[std::string(kPendingMoveKey)] = move_from->string();
        } else {
            object.erase(std::string(kPendingMoveKey));
        }
    });
}

std::optional<fs::path> read_leftover_folder(const fs::path& app_dir) {
    auto from = read_text_key(app_dir, kLeftoverKey);
    if (!from || from->empty()) return std::nullopt;
    return fs::path(*from);
}

// Passing no folder removes the key, which read_leftover_folder then reports as none.
std::expected<void, std::string> write_leftover_folder(const fs::path& app_dir, const std::optional<fs::path>& folder) {
    return edit_settings(app_dir, [&](nlohmann::json& object) {
        if (folder) {
            object[std::string(kLeftoverKey)] = folder->string();
        } else {
            object.erase(std::string(kLeftoverKey));
        }
    });
}

// Unlike read_custom_data_path this never looks at the disk, so it still names a folder that has
// vanished.
std::string configured_data_path(const fs::path& app_dir) {
    return read_text_key(app_dir, "custom_data_path").value_or("");
}

}  // namespace vextral::services
