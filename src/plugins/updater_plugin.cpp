#include "plugins/updater_plugin.h"

#include <mutex>
#include <optional>

#include "platform/event_hub.h"
#include "platform/logging.h"
#include "platform/restart.h"
#include "updater/updater.h"

namespace vextral::plugins {

void install_updater_plugin(PluginRouter& router, const PluginEnvironment& environment) {
    updater::UpdaterConfig config{.service_url = environment.service_url,
                                  .public_key = environment.updater_public_key,
                                  .current_version = environment.version,
                                  .layout = updater::find_install_layout(updater::running_executable())};
    if (config.public_key.empty()) logging::warn("vextral::updater", "未配置更新公钥");
    auto events = environment.events;
    auto updates = std::make_shared<updater::Updater>(std::move(config), [events](const nlohmann::ordered_json& payload) {
        if (events) events->emit_ordered("updater-progress", payload);
    });
    // The program installed by the last call, restarted into once the page has
    // the answer: a restart begun before it would end the call unanswered.
    auto installed = std::make_shared<std::optional<std::filesystem::path>>();
    auto installed_mutex = std::make_shared<std::mutex>();

    router.add("plugin:updater|check", [updates](const common::CommandArgs&) -> PluginResult {
        auto release = updates->check();
        if (!release) return std::unexpected(release.error());
        if (!*release) return nullptr;
        return nlohmann::ordered_json{
            {"version", (*release)->version}, {"notes", (*release)->notes}, {"pub_date", (*release)->pub_date}};
    });
    router.add(
        "plugin:updater|download_and_install",
        [updates, installed, installed_mutex](const common::CommandArgs&) -> PluginResult {
            auto program = updates->download_and_install();
            if (!program) return std::unexpected(program.error());
            std::lock_guard lock(*installed_mutex);
            *installed = std::move(*program);
            return nullptr;
        },
        [installed, installed_mutex] {
            std::lock_guard lock(*installed_mutex);
            if (*installed) platform::request_restart(**installed);
        });
}

}  // namespace vextral::plugins
