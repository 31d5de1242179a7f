#include <gtest/gtest.h>

#include "platform/event_hub.h"

using namespace std::chrono_literals;
using vextral::platform::EventHub;

TEST(EventHubRetained, ARetainedEventReachesPagesThatSubscribeLater) {
    EventHub hub;
    auto early = hub.subscribe();
    EXPECT_TRUE(hub.emit("ordinary", 1));
    EXPECT_TRUE(hub.emit_retained("crash-detected", "  report\n"));
    EXPECT_FALSE(hub.emit_retained("bad name!", 1));

    // The page that listened already gets it once, like any event.
    EXPECT_EQ(early->next(0ms)->name, "ordinary");
    auto first = early->next(0ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payload_json, R"("  report\n")");
    EXPECT_FALSE(early->next(0ms));

    // Every later page gets the retained event, and not the ordinary one.
    for (int page = 0; page < 2; ++page) {
        auto late = hub.subscribe();
        auto event = late->next(0ms);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->name, "crash-detected");
        EXPECT_EQ(event->payload_json, R"("  report\n")");
        EXPECT_FALSE(late->next(0ms));
    }
}
