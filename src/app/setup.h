#pragma once
// The setup step: runs once at start, before any command is dispatched. It finds
// the folders, opens and migrates the database and builds every store, executor
// and the scheduler into the services.

#include "services/app_services.h"

namespace vextral::app {

// A failure that start-up cannot go on from is a fatal error.
void setup_app(services::AppServices& services);

}  // namespace vextral::app
