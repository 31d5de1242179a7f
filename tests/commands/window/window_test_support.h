/*
 * Wires the fakes into one services object and subscribes to its events before a test body runs,
 * so events sent during the test wait in the subscription. call() runs a handler directly on the
 * test's thread, with no registry or worker pool between, and drain_events() then collects what
 * was emitted.
 */
#pragma once
// Shared set-up of the window command tests: a temporary application-data
// folder, a fake window host, a fake clock and an event subscription.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "services/command.h"
#include "fakes/fake_window_host.h"
#include "runtime/clock.h"
#include "support/temp_dir.h"

namespace vextral::testing {

class WindowCommandTest : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so each fixture points it at its own folder
    // again.
    WindowCommandTest() {
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        services_.windows = windows_;
        services_.clock = clock_;
        services_.settings.drive_origin = "https://pan.example.test";
        events_ = services_.events->subscribe();
    }

    services::CommandResult call(services::Handler handler, nlohmann::json args = nlohmann::json::object()) {
        common::CommandArgs command_args("test", std::move(args));
        services::CommandContext context{services_, platform::Window{"main", services_.events}};
        return handler(command_args, context);
    }

    // A zero timeout takes what is already queued and stops at the first empty answer; it does not
    // wait for events still to come.
    std::vector<platform::Event> drain_events() {
        std::vector<platform::Event> out;
        while (auto event = events_->next(std::chrono::milliseconds(0))) out.push_back(*event);
        return out;
    }

    std::filesystem::path app_data() const { return home_.path() / "vextral"; }

    TempDir home_;
    std::shared_ptr<FakeWindowHost> windows_ = std::make_shared<FakeWindowHost>();
    std::shared_ptr<runtime::FakeClock> clock_ = std::make_shared<runtime::FakeClock>();
    services::AppServices services_;
    std::shared_ptr<platform::EventSubscription> events_;
};

}  // namespace vextral::testing
