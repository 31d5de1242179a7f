#pragma once
// plugin:dialog|open: the desktop's folder chooser for the page. Headless mode has
// none, and the page falls back to a text field on the refusal.

#include <memory>

#include "plugins/plugin_router.h"
#include "platform/window_host.h"

namespace vextral::plugins {

void install_dialog_plugin(PluginRouter& router, std::shared_ptr<platform::WindowHost> windows);

}  // namespace vextral::plugins
