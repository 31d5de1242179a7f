#pragma once
// plugin:dialog|open: the desktop's folder chooser for the page. Headless mode has
// none, and the page falls back to a text field on the refusal.

#include <memory>

#include "platform/plugins/plugin_router.h"
#include "platform/window_host.h"

namespace vextral::platform {

void install_dialog_plugin(PluginRouter& router, std::shared_ptr<WindowHost> windows);

}  // namespace vextral::platform
