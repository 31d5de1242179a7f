#pragma once
// The one door from the interface to the back end: looks a command name up in
// the fixed table and runs its handler on the serial executor (synchronous
// commands) or the command pool (asynchronous ones).

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "services/command.h"
#include "runtime/worker_pool.h"

namespace vextral::app {

// ok=true carries the result's compact JSON; ok=false the error as a JSON string.
using Reply = std::function<void(bool ok, std::string json)>;

class Registry {
public:
    Registry(std::shared_ptr<services::AppServices> services, std::span<const services::CommandSpec> table,
             runtime::WorkerPool& serial, runtime::WorkerPool& pool);

    // False, without reading the payload or replying, for a name not in the table.
    bool invoke_handler(const std::string& name, nlohmann::json payload, bool is_bytes,
                        platform::Window window, Reply reply);

    // The entry of `name` (byte-exact), or null.
    const services::CommandSpec* find(std::string_view name) const;
    // Queues one call: a synchronous command on the serial executor, any other on the pool.
    void schedule(const services::CommandSpec& spec, common::CommandArgs args, platform::Window window, Reply reply);
    // Runs one call to the end on the calling thread (used by the two pools).
    void run(const services::CommandSpec& spec, const common::CommandArgs& args, platform::Window window, const Reply& reply);

private:
    std::shared_ptr<services::AppServices> services_;
    std::unordered_map<std::string_view, const services::CommandSpec*> by_name_;
    runtime::WorkerPool& serial_;
    runtime::WorkerPool& pool_;
};

// "Command {} not found"
std::string command_not_found(const std::string& name);
// Compact JSON; invalid UTF-8 from outside text is replaced rather than thrown on.
std::string to_compact_json(const nlohmann::ordered_json& value);
// An error text as the page receives it: a JSON string of at most a few
// hundred characters, so an argument echoed into it never comes back whole.
std::string error_json(std::string_view text);

}  // namespace vextral::app
