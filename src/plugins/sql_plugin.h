#pragma once
// plugin:sql|…: the page's own access to the application database (it keeps
// the drive accounts there). The page may open that one file only, and values
// are always bound as $1, $2, … parameters, never spliced into the SQL text.

#include "plugins/plugin_router.h"

namespace vextral::plugins {

void install_sql_plugin(PluginRouter& router, const PluginEnvironment& environment);

}  // namespace vextral::plugins
