/*
 * Registers two commands that answer from memory: the version string, copied from the environment
 * at installation, and a fixed name.
 */
#include "plugins/app_plugin.h"

namespace vextral::plugins {

void install_app_plugin(PluginRouter& router, const PluginEnvironment& environment) {
    router.add("plugin:app|version", [version = environment.version](const common::CommandArgs&) -> PluginResult {
        return version;
    });
    router.add("plugin:app|name", [](const common::CommandArgs&) -> PluginResult { return "Vextral"; });
}

}  // namespace vextral::plugins
