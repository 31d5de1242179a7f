#include "commands/settings/data_path.h"

#include <vector>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "app/settings_file.h"
#include "db/init_db.h"
#include "db/snapshot.h"
#include "platform/folders.h"
#include "platform/logging.h"

namespace vextral::commands::settings {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "vextral::commands::settings";

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) parts.push_back("/");  // rooted
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        auto part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// An existing file of that name in the new folder is kept under
// "<name>.backup.<unix seconds>"; a failed move is not fatal, the copy replaces it.
void move_aside(const fs::path& file, std::int64_t now) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return;
    fs::rename(file, fs::path(fmt::format("{}.backup.{}", file.string(), now)), ec);
}

}  // namespace

bool same_folder(std::string_view a, std::string_view b) { return components(a) == components(b); }

app::CommandResult get_db_path(const app::CommandArgs&, app::CommandContext&) {
    return app::db_path().string();
}

app::CommandResult get_data_path(const app::CommandArgs&, app::CommandContext&) {
    auto custom = app::read_custom_data_path(platform::app_data_dir());
    auto fallback = app::default_data_dir();
    nlohmann::ordered_json info;
    info["current_path"] = (custom ? *custom : fallback).string();
    info["default_path"] = fallback.string();
    info["is_custom"] = custom.has_value();
    return info;
}

app::CommandResult set_data_path(const app::CommandArgs& args, app::CommandContext& context) {
    auto new_path = args.text("newPath");
    const fs::path target_dir(new_path);
    std::error_code ec;
    if (new_path.empty() || !fs::exists(target_dir, ec)) return app::command_error("目标目录不存在");
    auto app_dir = platform::app_data_dir();
    auto current = app::get_data_dir();
    if (same_folder(new_path, current.string())) return app::command_error("新路径与当前路径相同");

    auto source = current / db::kDatabaseFileName;
    if (fs::exists(source, ec)) {
        // The copy is one consistent snapshot of the live database, so the
        // -wal and -shm files are not copied; stale ones in the new folder
        // would be replayed over the copy, so they go aside as well.
        auto target = target_dir / db::kDatabaseFileName;
        for (const auto* suffix : {"", "-wal", "-shm"}) {
            move_aside(fs::path(target.string() + suffix), context.services.clock->unix_seconds());
        }
        if (auto copied = db::copy_database(source, target); !copied) {
            return app::command_error(fmt::format("复制数据库失败: {}", copied.error().text()));
        }
    }
    if (auto written = app::write_custom_data_path(app_dir, new_path); !written) {
        return app::command_error(written.error());
    }
    logging::info(kTarget, "数据路径已更新为: {}，重启后生效", new_path);
    return nullptr;
}

app::CommandResult reset_data_path(const app::CommandArgs&, app::CommandContext&) {
    if (auto written = app::write_custom_data_path(platform::app_data_dir(), ""); !written) {
        return app::command_error(written.error());
    }
    logging::info(kTarget, "数据路径已恢复为默认，重启后生效");
    return nullptr;
}

}  // namespace vextral::commands::settings
