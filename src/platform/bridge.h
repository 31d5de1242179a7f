#pragma once
// The loopback bridge between the page and the back end: one HTTP server on
// 127.0.0.1 at a fixed port.
//   POST /ipc/<name>  a command ("plugin:…" names go to the plugins)
//   GET  /events      the event stream of the hub
//   GET  /            the interface (and its asset paths); for the page of the
//                     session while nobody is signed in, the sign-in page's
//                     own document when the build has one
//   GET  /page-key    the page key, once per opened start address
// Access is by a start address whose token opens one session once, swapped
// for a session cookie of its own and a code that fetches the page key. No
// call holds a thread of the bridge: the invoker hands it on and the answer
// is written whenever it comes.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/event_hub.h"
#include "platform/http/server.h"
#include "platform/ui_assets.h"

namespace vextral::platform {

// ok=true carries the result's compact JSON; ok=false the error as a JSON string.
using CommandReply = std::function<void(bool ok, std::string json)>;
// Hands one call (its name and its body as sent) on; false when nothing has
// that name. The reply may come from any thread; a reply dropped unanswered
// ends the call with an error.
using CommandInvoker = std::function<bool(const std::string& name, std::string body, CommandReply reply)>;

struct BridgeOptions {
    std::uint16_t port = 0;  // 0 picks a free port (tests)
    std::chrono::milliseconds keep_alive_interval{15000};
    // Event streams one session may hold; a new one over it closes the oldest.
    std::size_t streams_per_session = 8;
    // Time-outs and bounds of the connections, and the clock they run on.
    http::ServerOptions server;
    // Whether a maker-service session is held: "/" opens on the sign-in page
    // when not. Unset, "/" is always the interface's own document.
    std::function<bool()> signed_in;
    // Where the interface's files come from: those embedded at build time.
    std::function<const UiAsset*(std::string_view path)> ui_assets = find_ui_asset;
};

class Bridge {
public:
    Bridge(BridgeOptions options, CommandInvoker commands, std::shared_ptr<EventHub> events);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Binds and starts serving; the error text says why it could not.
    [[nodiscard]] std::expected<void, std::string> start();
    // Ends every event stream; the pages see their stream end.
    void close_streams();
    // Ends the streams, gives answers in flight up to `grace`, then closes
    // every connection.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(500));

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>/?token=<token>", with a token of its own each
    // time: the address that grants access, once.
    std::string start_address() const;
    // Makes such addresses (once bound); may be kept past the bridge.
    std::function<std::string()> address_maker() const;
    std::size_t connection_count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vextral::platform
