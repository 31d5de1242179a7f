#pragma once
// The objects that live for the whole process and that command handlers ask
// for. Start-up and the setup step fill it once; nothing is replaced later.

#include <memory>

#include "app/program_settings.h"
#include "platform/event_hub.h"
#include "platform/headless_window_host.h"
#include "platform/window_host.h"
#include "runtime/clock.h"

namespace vextral::app {

struct AppServices {
    ProgramSettings settings;
    std::shared_ptr<platform::EventHub> events = std::make_shared<platform::EventHub>();
    std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
    // Desktop mode puts its GTK host here before the bridge serves the first call.
    std::shared_ptr<platform::WindowHost> windows = std::make_shared<platform::HeadlessWindowHost>();
};

}  // namespace vextral::app
