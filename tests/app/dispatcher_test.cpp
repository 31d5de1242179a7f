#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "app/dispatcher.h"

using namespace vextral;

// A plugin's after-answer work (the restart after an update) runs only once
// the page has its answer, and only for an answer that succeeded.
TEST(Dispatcher, APluginsAfterAnswerWorkFollowsItsSuccessfulAnswer) {
    runtime::WorkerPool serial{"serial", 1};
    runtime::WorkerPool pool{"pool", 1};
    std::vector<services::CommandSpec> table;
    app::Registry registry(std::make_shared<services::AppServices>(), table, serial, pool);
    std::mutex mutex;
    std::vector<std::string> order;
    auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(what));
    };
    auto router = std::make_shared<plugins::PluginRouter>();
    router->add(
        "plugin:test|install",
        [&](const common::CommandArgs& args) -> plugins::PluginResult {
            if (!args.boolean("ok")) return std::unexpected("失败");
            return nullptr;
        },
        [&] { note("after"); });
    app::Dispatcher dispatcher(registry, router, platform::Window{"main", nullptr});

    for (bool ok : {false, true}) {
        std::promise<void> done;
        ASSERT_TRUE(dispatcher.invoke("plugin:test|install", ok ? R"({"ok":true})" : R"({"ok":false})",
                                      [&](bool answered_ok, std::string) { note(answered_ok ? "ok" : "error"); }));
        // One worker: this runs after the call and its after-answer work.
        pool.post([&] { done.set_value(); });
        done.get_future().wait();
    }
    pool.stop_within(std::chrono::seconds(2));
    EXPECT_EQ(order, (std::vector<std::string>{"error", "ok", "after"}));
}
