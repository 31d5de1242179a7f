/*
 * Starts a bridge for one test: a command table, the registry, the dispatcher and then the bridge
 * that listens, each built on the one before. Requests go through client() with the headers from
 * session(), while tests reach the event hub and the handler count directly. The constructor
 * throws if the start fails, and the destructor stops the bridge before anything it serves from is
 * destroyed.
 */
#pragma once
// An in-process bridge on a free loopback port, in front of a real registry
// with a small table of test commands.

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include <httplib.h>

#include "app/dispatcher.h"
#include "app/registry.h"
#include "platform/bridge.h"
#include "plugins/plugin_router.h"
#include "support/program_under_test.h"

namespace vextral::testing {

class BridgeFixture {
public:
    explicit BridgeFixture(std::chrono::milliseconds keep_alive = std::chrono::milliseconds(15000),
                           platform::BridgeOptions options = {});
    ~BridgeFixture();

    httplib::Client client() const;
    std::uint16_t port() const { return bridge_->port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    // The start address's token.
    std::string token() const;
    // The session the token is swapped for, as a page holds it: the cookie
    // and the page key handed over with it.
    httplib::Headers session() const;

    platform::Bridge& bridge() { return *bridge_; }

    std::shared_ptr<platform::EventHub> events = std::make_shared<platform::EventHub>();
    // Counts runs of the count command; atomic because calls may arrive at the same time.
    std::atomic<int> handler_runs{0};

private:
    std::vector<services::CommandSpec> table_;
    // Both pools are declared before the registry that is built on them, so they are destroyed
    // after it.
    runtime::WorkerPool serial_{"serial", 1};
    runtime::WorkerPool pool_{"pool", 64};
    std::unique_ptr<app::Registry> registry_;
    std::unique_ptr<app::Dispatcher> dispatcher_;
    std::unique_ptr<platform::Bridge> bridge_;
};


inline BridgeFixture::BridgeFixture(std::chrono::milliseconds keep_alive, platform::BridgeOptions options) {
    table_ = {
        {"count", services::CommandKind::Synchronous,
         [this](const common::CommandArgs& args, services::CommandContext&) -> services::CommandResult {
             ++handler_runs;
             // An ordered object keeps n before a. The default nlohmann json sorts its keys, and
             // the tests compare the body as text.
             return nlohmann::ordered_json{{"n", args.optional_u32("n").value_or(0)}, {"a", 1}};
         }},
        {"confirm", services::CommandKind::Asynchronous,
         [](const common::CommandArgs& args, services::CommandContext&) -> services::CommandResult {
             if (!args.boolean("confirm")) return services::command_error("需要确认操作");
             return nullptr;
         }},
    };
    auto services = std::make_shared<services::AppServices>();
    registry_ = std::make_unique<app::Registry>(services, table_, serial_, pool_);
    auto plugins = std::make_shared<plugins::PluginRouter>();
    // The calls test expects this version back from the app|version plugin command.
    plugins::install_plugins(*plugins, {.db_path = [] { return std::filesystem::path("/nonexistent/vextral.db"); },
                                         .app_data_dir = "/nonexistent",
                                         .headless = true,
                                         .version = "9.9.9"});
    dispatcher_ = std::make_unique<app::Dispatcher>(*registry_, plugins, platform::Window{"main", events});
    // Port 0 has the system choose a free port, so several fixtures can run at once; port() gives
    // the real number. This line and the next override what the caller put in options.
    options.port = 0;
    options.keep_alive_interval = keep_alive;
    bridge_ = std::make_unique<platform::Bridge>(options, dispatcher_->invoker(), events);
    if (auto started = bridge_->start(); !started) throw std::runtime_error(started.error());
}

inline BridgeFixture::~BridgeFixture() { bridge_->stop(); }

inline httplib::Client BridgeFixture::client() const {
    httplib::Client client("127.0.0.1", port());
    client.set_read_timeout(10, 0);
    return client;
}

inline std::string BridgeFixture::token() const {
    auto address = bridge_->start_address();
    // 6 is the length of token=, and the token runs to the end of the address.
    return address.substr(address.find("token=") + 6);
}

inline httplib::Headers BridgeFixture::session() const {
    auto opener = client();
    // Spends a start token on each call. The address is asked for anew, so this also works after
    // an earlier token was used.
    auto session = session_of_swap(opener, opener.Get("/?token=" + token()));
    if (session.empty()) throw std::runtime_error("token exchange failed");
    return session;
}

}  // namespace vextral::testing
