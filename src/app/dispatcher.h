#pragma once
// Every call of the page enters here, as its name and its body as sent:
// "plugin:…" names go to the plugins, every other name to the registry. No
// call runs on the bridge's thread: a small body is parsed there, a large one
// on the pool, and the handler always runs on a pool.

#include <memory>
#include <string>

#include "app/registry.h"
#include "platform/bridge.h"
#include "platform/event_hub.h"
#include "plugins/plugin_router.h"
#include "runtime/worker_pool.h"

namespace vextral::app {

class Dispatcher {
public:
    Dispatcher(Registry& registry, std::shared_ptr<const plugins::PluginRouter> plugins, platform::Window window);

    // False, without replying, for a name no command and no plugin has.
    bool invoke(const std::string& name, std::string body, platform::CommandReply reply);

    // The bridge's view of it.
    platform::CommandInvoker invoker();

private:
    void call_plugin(const std::string& name, std::string_view body, const platform::CommandReply& reply) const;

    Registry& registry_;
    std::shared_ptr<const plugins::PluginRouter> plugins_;
    platform::Window window_;
};

// The arguments of one call from its body: a body that is no JSON becomes a
// bytes payload (which every reader refuses with its own text); one nested
// too deep is refused whole, with a text for the page.
[[nodiscard]] std::expected<common::CommandArgs, std::string> arguments_from_body(const std::string& command, std::string_view body);

}  // namespace vextral::app
