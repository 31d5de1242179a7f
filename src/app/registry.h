#pragma once
// The one door from the interface to the back end: looks a command name up in
// the fixed table and runs its handler on the executor of its kind. Calls
// that may wait on the network run on a pool of their own, bounded, so that
// a stalled drive holds neither the calls on the program's own state (a
// stop, a task list, a window command) nor more descriptors than it may.

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "services/command.h"
#include "runtime/worker_pool.h"

namespace vextral::app {

// ok=true carries the result's compact JSON; ok=false the error as a JSON string.
using Reply = std::function<void(bool ok, std::string json)>;

// The executors of the commands.
struct CommandPools {
    runtime::WorkerPool& serial;  // synchronous commands, one after another
    runtime::WorkerPool& local;   // asynchronous calls on the program's own state
    runtime::WorkerPool& remote;  // asynchronous calls that may reach the drive or the maker service
};

class Registry {
public:
    // `local_names`: the asynchronous commands that run on the local pool.
    Registry(std::shared_ptr<services::AppServices> services, std::span<const services::CommandSpec> table,
             CommandPools pools, std::span<const std::string_view> local_names);
    // Every asynchronous call on one pool (tests that need no lanes).
    Registry(std::shared_ptr<services::AppServices> services, std::span<const services::CommandSpec> table,
             runtime::WorkerPool& serial, runtime::WorkerPool& pool);

    // False, without reading the payload or replying, for a name not in the table.
    bool invoke_handler(const std::string& name, nlohmann::json payload, bool is_bytes,
                        platform::Window window, Reply reply);

    // The entry of `name` (byte-exact), or null.
    const services::CommandSpec* find(std::string_view name) const;
    // Queues one call: a synchronous command on the serial executor, any other on the pool.
    void schedule(const services::CommandSpec& spec, common::CommandArgs args, platform::Window window, Reply reply);
    // Runs one call to the end on the calling thread (used by the pools).
    void run(const services::CommandSpec& spec, const common::CommandArgs& args, platform::Window window, const Reply& reply);
    // Queues a job that is no command of the table (a plugin call, a large
    // body to parse) on the local pool, or on the remote one when it goes out.
    void post(std::function<void()> job, bool goes_out);

private:
    std::shared_ptr<services::AppServices> services_;
    std::unordered_map<std::string_view, const services::CommandSpec*> by_name_;
    CommandPools pools_;
    std::unordered_set<std::string_view> local_;
    runtime::WorkerPool& executor_of(const services::CommandSpec& spec);
};

// "Command {} not found"
std::string command_not_found(const std::string& name);
// Compact JSON; invalid UTF-8 from outside text is replaced rather than thrown on.
std::string to_compact_json(const nlohmann::ordered_json& value);
// An error text as the page receives it: a JSON string of at most a few
// hundred characters, so an argument echoed into it never comes back whole.
std::string error_json(std::string_view text);

}  // namespace vextral::app
