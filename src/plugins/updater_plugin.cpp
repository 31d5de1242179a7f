/*
 * Connects the page's update commands to one shared Updater, built at start-up from the
 * environment's service address, public key and version. A command's call goes straight to the
 * Updater, and its error text goes back to the page. Progress travels the other way, through the
 * callback that emits events, and the restart goes through a second callback.
 */
#include "plugins/updater_plugin.h"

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
    // An empty key is only logged here; both commands are still registered.
    if (config.public_key.empty()) logging::warn("vextral::updater", "未配置更新公钥");
    // Copied out so that the callback owns its hub pointer and does not depend on `environment`
    // living on.
    auto events = environment.events;
    auto updates = std::make_shared<updater::Updater>(
        std::move(config),
        [events](const nlohmann::ordered_json& payload) {
            // Without a hub the progress is dropped and the update goes on.
            if (events) events->emit_ordered("updater-progress", payload);
        },
        [](const std::filesystem::path& program) { platform::request_restart(program); });

    router.add("plugin:updater|check", [updates](const common::CommandArgs&) -> PluginResult {
        auto release = updates->check();
        if (!release) return std::unexpected(release.error());
        // Two layers: the outer result holds an error, the inner one is empty when there is no
        // release to offer.
        if (!*release) return nullptr;
        return nlohmann::ordered_json{
            {"version", (*release)->version}, {"notes", (*release)->notes}, {"pub_date", (*release)->pub_date}};
    });
    router.add("plugin:updater|download_and_install", [updates](const common::CommandArgs&) -> PluginResult {
        auto done = updates->download_and_install();
        if (!done) return std::unexpected(done.error());
        return nullptr;
    });
}

}  // namespace vextral::plugins
