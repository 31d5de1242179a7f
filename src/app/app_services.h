#pragma once
// The objects that live for the whole process and that command handlers ask
// for. Start-up and the setup step fill it once; nothing is replaced later.

#include <memory>

#include "app/app_state.h"
#include "app/program_settings.h"
#include "platform/event_hub.h"
#include "runtime/clock.h"

namespace vextral::app {

struct AppServices {
    ProgramSettings settings;
    std::shared_ptr<platform::EventHub> events = std::make_shared<platform::EventHub>();
    std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
    std::shared_ptr<AppState> app_state = std::make_shared<AppState>();
};

}  // namespace vextral::app
