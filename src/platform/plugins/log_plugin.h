#pragma once
// plugin:log|log: the page's own log lines go through the program's logging,
// under the target "vextral::webui".

#include "platform/plugins/plugin_router.h"

namespace vextral::platform {

void install_log_plugin(PluginRouter& router);

}  // namespace vextral::platform
