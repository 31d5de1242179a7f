/*
 * Keeps the plugin handlers by full command name and runs them for the page. invoke() looks up the
 * name, calls the handler and turns what it throws into an error text. Stop callbacks are kept
 * apart from the handlers and run when stop() is called.
 */
#include "plugins/plugin_router.h"

#include <fmt/format.h>

#include "plugins/app_plugin.h"
#include "plugins/dialog_plugin.h"
#include "plugins/log_plugin.h"
#include "plugins/opener_plugin.h"
#include "plugins/sql_plugin.h"
#include "plugins/store_plugin.h"
#include "plugins/updater_plugin.h"
#include "runtime/uncaught.h"

namespace vextral::plugins {

// A second handler under the same name replaces the first.
void PluginRouter::add(std::string name, PluginHandler handler) { handlers_[std::move(name)] = std::move(handler); }

std::optional<PluginResult> PluginRouter::invoke(const std::string& name, const nlohmann::json& payload,
                                                 bool is_bytes) const {
    return invoke(common::CommandArgs(name, payload, is_bytes));
}

std::optional<PluginResult> PluginRouter::invoke(const common::CommandArgs& args) const {
    const auto& name = args.command();
    auto it = handlers_.find(name);
    // No value means an unknown command; a handler that fails gives a value holding an error.
    if (it == handlers_.end()) return std::nullopt;
    try {
        return it->second(args);
    } catch (const common::ArgumentError& e) {
        // Caught before the general case, so a bad argument is answered without going through
        // report_uncaught.
        return std::unexpected(fmt::format("invalid args `{}` for command `{}`: {}", e.key, name, e.reason));
    } catch (...) {
        auto what = runtime::report_uncaught(fmt::format("command {}", name), std::current_exception());
        return std::unexpected(fmt::format("command {} failed: {}", name, what));
    }
}

void PluginRouter::on_stop(std::function<void()> stop) { stops_.push_back(std::move(stop)); }

// Callbacks run in the order they were registered.
void PluginRouter::stop() const {
    for (const auto& stop : stops_) stop();
}

void install_plugins(PluginRouter& router, const PluginEnvironment& environment) {
    install_opener_plugin(router, environment);
    install_sql_plugin(router, environment);
    install_updater_plugin(router, environment);
    install_store_plugin(router, environment);
    install_log_plugin(router);
    install_app_plugin(router, environment);
    install_dialog_plugin(router, environment.windows);
}

}  // namespace vextral::plugins
