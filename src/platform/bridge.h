#pragma once
// The loopback bridge between the page and the back end: one HTTP server on
// 127.0.0.1 at a fixed port.
//   POST /ipc/<name>  a command ("plugin:…" names go to the plugins)
//   GET  /events      the event stream of the hub
//   GET  /            the interface (and its asset paths)
// Access is by a token made fresh at each start, swapped once for a cookie.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/event_hub.h"
#include "platform/plugins/plugin_router.h"

namespace vextral::platform {

// ok=true carries the result's compact JSON; ok=false the error as a JSON string.
using CommandReply = std::function<void(bool ok, std::string json)>;
// Hands one call to the command registry; false when no command has that name.
using CommandInvoker =
    std::function<bool(const std::string& name, nlohmann::json payload, bool is_bytes, CommandReply reply)>;

struct BridgeOptions {
    std::uint16_t port = 0;  // 0 picks a free port (tests)
    std::chrono::milliseconds keep_alive_interval{15000};
    std::size_t threads = 32;  // connections served at once; the event stream holds one per page
};

class Bridge {
public:
    Bridge(BridgeOptions options, CommandInvoker commands, std::shared_ptr<const PluginRouter> plugins,
           std::shared_ptr<EventHub> events);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Binds and starts serving; the error text says why it could not.
    std::expected<void, std::string> start();
    // Ends every event stream and the server; waits for requests in flight.
    void stop();

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>/?token=<token>": the one address that grants access.
    std::string start_address() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vextral::platform
