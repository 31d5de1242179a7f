#include "plugins/dialog_plugin.h"

#include <fmt/format.h>

namespace vextral::plugins {
namespace {
// An option of the wrong type is the page's mistake: it is answered in the
// page's language, and no crash report is written for it.
struct OptionError {
    std::string text;
};

template <typename T>
T option(const nlohmann::json& options, const char* key, T fallback) {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) return fallback;
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) throw OptionError{fmt::format("文件夹选择参数 {} 无效: 应为 true 或 false", key)};
    } else {
        if (!it->is_string()) throw OptionError{fmt::format("文件夹选择参数 {} 无效: 应为文本", key)};
    }
    return it->get<T>();
}
}  // namespace

void install_dialog_plugin(PluginRouter& router, std::shared_ptr<platform::WindowHost> windows) {
    router.add("plugin:dialog|open", [windows](const common::CommandArgs& args) -> PluginResult {
        const auto& options = args.record("options");
        try {
            // Only the folder chooser exists: nothing in the interface opens files.
            if (!option(options, "directory", false) || option(options, "multiple", false)) {
                return std::unexpected(std::string("只支持选择单个文件夹"));
            }
            auto title = option<std::string>(options, "title", "");
            auto default_path = option<std::string>(options, "defaultPath", "");
            if (!windows) return std::unexpected(std::string("无头模式下无法打开文件夹选择窗口"));
            auto chosen = windows->choose_folder(title, default_path);
            if (!chosen) return std::unexpected(chosen.error());
            if (!*chosen) return nullptr;
            return (*chosen)->string();
        } catch (const OptionError& error) {
            return std::unexpected(error.text);
        }
    });
}

}  // namespace vextral::plugins
