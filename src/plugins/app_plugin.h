#pragma once
// plugin:app|version and plugin:app|name: what the page shows about the program.

#include "plugins/plugin_router.h"

namespace vextral::plugins {

void install_app_plugin(PluginRouter& router, const PluginEnvironment& environment);

}  // namespace vextral::plugins
