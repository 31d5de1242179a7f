#include "commands/settings/data_path.h"

#include <unistd.h>

#include <vector>

#include <fmt/format.h>

#include "services/data_folder.h"
#include "services/data_folder_move.h"
#include "services/settings_file.h"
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

}  // namespace

bool same_folder(std::string_view a, std::string_view b) { return components(a) == components(b); }

services::CommandResult get_db_path(const common::CommandArgs&, services::CommandContext& context) {
    return context.services.data_folder->db_path().string();
}

// What the settings name: the folder the next start uses.
services::CommandResult get_data_path(const common::CommandArgs&, services::CommandContext&) {
    auto custom = services::read_custom_data_path(platform::app_data_dir());
    auto fallback = services::default_data_dir();
    nlohmann::ordered_json info;
    info["current_path"] = (custom ? *custom : fallback).string();
    info["default_path"] = fallback.string();
    info["is_custom"] = custom.has_value();
    return info;
}

// The change is written now and carried out at the next start, which copies
// the data of the folder in use then: rows written until the restart go
// along, and every reader and writer stays on one folder meanwhile. What
// would make that move fail and can be seen now is refused now.
services::CommandResult set_data_path(const common::CommandArgs& args, services::CommandContext& context) {
    auto new_path = args.text("newPath");
    const fs::path target_dir(new_path);
    std::error_code ec;
    if (new_path.empty()) return services::command_error("目标目录不存在");
    // A relative path would name another folder whenever the program starts elsewhere.
    if (!target_dir.is_absolute()) return services::command_error("目标目录必须是绝对路径");
    if (!fs::is_directory(target_dir, ec)) return services::command_error("目标目录不存在");
    if (::access(target_dir.c_str(), W_OK | X_OK) != 0) return services::command_error("目标目录不可写");
    auto app_dir = platform::app_data_dir();
    auto chosen = services::read_custom_data_path(app_dir).value_or(services::default_data_dir());
    if (same_folder(new_path, chosen.string())) return services::command_error("新路径与当前路径相同");

    const auto& in_use = context.services.data_folder->path();
    std::optional<fs::path> move_from;
    if (!same_folder(new_path, in_use.string())) move_from = in_use;
    if (move_from) {
        if (auto fits = services::check_move_target(in_use, target_dir); !fits) return services::command_error(fits.error());
    }
    if (auto written = services::write_data_path_setting(app_dir, new_path, move_from); !written) {
        return services::command_error(written.error());
    }
    logging::info(kTarget, "数据路径已更新为: {}，重启后生效", new_path);
    return nullptr;
}

// Like a change to the default folder: the next start brings the data of the
// folder in use along (the default folder's own older database is kept aside).
services::CommandResult reset_data_path(const common::CommandArgs&, services::CommandContext& context) {
    auto default_dir = services::default_data_dir();
    const auto& in_use = context.services.data_folder->path();
    std::optional<fs::path> move_from;
    if (!same_folder(in_use.string(), default_dir.string())) move_from = in_use;
    if (move_from) {
        if (auto fits = services::check_move_target(in_use, default_dir); !fits) return services::command_error(fits.error());
    }
    if (auto written = services::write_data_path_setting(platform::app_data_dir(), "", move_from); !written) {
        return services::command_error(written.error());
    }
    logging::info(kTarget, "数据路径已恢复为默认，重启后生效");
    return nullptr;
}

}  // namespace vextral::commands::settings
