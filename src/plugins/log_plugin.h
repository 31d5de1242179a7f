#pragma once
// plugin:log|log: the page's own log lines go through the program's logging,
// under the target "vextral::webui".

#include "plugins/plugin_router.h"

namespace vextral::plugins {

void install_log_plugin(PluginRouter& router);

}  // namespace vextral::plugins
