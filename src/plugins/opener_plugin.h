#pragma once
// plugin:opener|open_url: opens a link of the page with the desktop's handler.
// Only http, https, mailto and tel are opened, and never through a shell. In
// headless mode there is no desktop here: the address goes back to the page,
// which opens it in the user's browser itself.

#include <string_view>

#include "plugins/plugin_router.h"

namespace vextral::plugins {

void install_opener_plugin(PluginRouter& router, const PluginEnvironment& environment);

// True for an address with one of the four schemes and no blank or control character.
bool is_openable_url(std::string_view url);

}  // namespace vextral::plugins
