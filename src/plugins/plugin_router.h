#pragma once
// Calls of the page named "plugin:<plugin>|<command>" are served here, never by
// the command registry. Each plugin adds its commands to one router.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/command_args.h"
#include "runtime/clock.h"

namespace vextral::platform {
class WindowHost;
class EventHub;
}  // namespace vextral::platform

namespace vextral::plugins {

using PluginResult = std::expected<nlohmann::ordered_json, std::string>;
using PluginHandler = std::function<PluginResult(const common::CommandArgs&)>;

// What the plugins need to know of the program, handed in by start-up.
struct PluginEnvironment {
    std::function<std::filesystem::path()> db_path;  // the one database the page may open
    std::filesystem::path app_data_dir;  // store files and relative database names live here
    bool headless = true;                            // no desktop to open links on
    std::string version;
    std::shared_ptr<platform::WindowHost> windows;   // for the folder chooser; null: none
    // The updater: where the feed is, the key packages must be signed with,
    // and where its progress goes.
    std::string service_url;
    std::string updater_public_key;
    std::shared_ptr<platform::EventHub> events;
    std::shared_ptr<runtime::Clock> clock = runtime::system_clock();  // times the page's SQL statements
};

class PluginRouter {
public:
    // `name` is the full name, such as "plugin:sql|select". `after_answer`, when
    // given, runs after each answer of the command has been handed to the page.
    void add(std::string name, PluginHandler handler, std::function<void()> after_answer = {});

    bool has(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

    // Empty when no plugin has the command of `args`. Argument and handler
    // failures come back as error texts; nothing escapes.
    [[nodiscard]] std::optional<PluginResult> invoke(const common::CommandArgs& args) const;
    // The same for arguments built in the program.
    [[nodiscard]] std::optional<PluginResult> invoke(const std::string& name, const nlohmann::json& payload, bool is_bytes) const;
    // Called by whoever answered the page for `name`, once it has.
    void answered(std::string_view name) const;

    // At exit: work of the plugins still running (an endless SQL statement) is
    // ended, and so is any started later.
    void on_stop(std::function<void()> stop);
    void stop() const;

private:
    std::map<std::string, PluginHandler, std::less<>> handlers_;
    std::map<std::string, std::function<void()>, std::less<>> after_answers_;
    std::vector<std::function<void()>> stops_;
};

// The plugins of the program, all on one router.
void install_plugins(PluginRouter& router, const PluginEnvironment& environment);

inline bool is_plugin_command(std::string_view name) { return name.starts_with("plugin:"); }

}  // namespace vextral::plugins
