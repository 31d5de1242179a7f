/*
 * Registers the handler that checks the page's options, asks the window host for a folder and
 * turns the outcome into a plugin result.
 */
#include "platform/plugins/dialog_plugin.h"

namespace vextral::platform {
namespace {
std::string text_option(const nlohmann::json& options, const char* key) {
    auto it = options.find(key);
    // A missing or non-string option gives empty text, not an exception.
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

void install_dialog_plugin(PluginRouter& router, std::shared_ptr<WindowHost> windows) {
    router.add("plugin:dialog|open", [windows](const app::CommandArgs& args) -> PluginResult {
        const auto& options = args.record("options");
        // Only the folder chooser exists: nothing in the interface opens files.
        if (options.value("directory", false) != true || options.value("multiple", false) != false) {
            return std::unexpected(std::string("只支持选择单个文件夹"));
        }
        // Checked after the options, so an unsupported request gets the same refusal with or
        // without a window.
        if (!windows) return std::unexpected(std::string("无头模式下无法打开文件夹选择窗口"));
        auto chosen = windows->choose_folder(text_option(options, "title"), text_option(options, "defaultPath"));
        if (!chosen) return std::unexpected(chosen.error());
        // Success without a folder is answered as JSON null, apart from the error above.
        if (!*chosen) return nullptr;
        return (*chosen)->string();
    });
}

}  // namespace vextral::platform
