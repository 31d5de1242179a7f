#pragma once
// plugin:updater|check answers {version, notes, pub_date} of a newer release,
// or null. plugin:updater|download_and_install installs it, sending
// "updater-progress" events {event: Started|Progress|Finished, data}, then
// restarts the program into the new version. Only the install made by
// script/install can update itself; elsewhere the page opens the download
// page instead.

#include "plugins/plugin_router.h"

namespace vextral::plugins {

void install_updater_plugin(PluginRouter& router, const PluginEnvironment& environment);

}  // namespace vextral::plugins
