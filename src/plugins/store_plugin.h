#pragma once
// plugin:store|…: small JSON key-value files of the page inside the
// application-data folder. Every call reads the file afresh and every change
// is written at once, so the page never works on a stale copy.

#include <string_view>

#include "plugins/plugin_router.h"

namespace vextral::plugins {

void install_store_plugin(PluginRouter& router, const PluginEnvironment& environment);

// A plain file name ending in ".json": letters, digits and "._-", no leading
// dot, and none of the program's own files.
bool is_store_file_name(std::string_view name);

}  // namespace vextral::plugins
