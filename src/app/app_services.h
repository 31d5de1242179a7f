#pragma once
// The objects that live for the whole process and that command handlers ask
// for. Start-up and the setup step fill it once; nothing is replaced later.

#include <memory>

#include "app/program_settings.h"
#include "batch/conflict.h"
#include "batch/task_registry.h"
#include "common/task_history.h"
#include "platform/event_hub.h"
#include "runtime/clock.h"

namespace vextral::app {

struct AppServices {
    ProgramSettings settings;
    std::shared_ptr<platform::EventHub> events = std::make_shared<platform::EventHub>();
    std::shared_ptr<runtime::Clock> clock = runtime::system_clock();

    // Batch tasks: history store, stoppable tasks, conflict answers, executor.
    std::shared_ptr<common::TaskHistoryDb> history_db;
    std::shared_ptr<batch::BatchTaskRegistry> batch_registry = std::make_shared<batch::BatchTaskRegistry>();
    std::shared_ptr<batch::ConflictManager> conflict_manager = std::make_shared<batch::ConflictManager>();
};

}  // namespace vextral::app
