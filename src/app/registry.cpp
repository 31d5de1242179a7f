/*
 * Maps command names to table entries, chooses a pool for each call and turns whatever the handler
 * does into one JSON reply. A call passes from find to schedule, which queues it, and then to run
 * on a worker thread. The maps are filled in the constructor and only read afterwards, so lookups
 * from several threads need no lock.
 */
#include "app/registry.h"

#include <fmt/format.h>

#include "commands/cookie_bounds.h"
#include "common/json_text.h"
#include "common/shorten.h"
#include "runtime/uncaught.h"

namespace vextral::app {
namespace {
// Enough for any message of the program; an echoed argument is cut.
constexpr std::size_t kErrorTextLimit = 1000;
}  // namespace

std::string command_not_found(const std::string& name) { return fmt::format("Command {} not found", name); }

std::string to_compact_json(const nlohmann::ordered_json& value) { return common::compact_json_text(value); }

std::string error_json(std::string_view text) { return to_compact_json(common::shorten(text, kErrorTextLimit)); }

// The lookup tables keep views and pointers into `table` and `local_names` rather than copies, so
// the storage behind both must outlive the registry.
Registry::Registry(std::shared_ptr<services::AppServices> services, std::span<const services::CommandSpec> table,
                   CommandPools pools, std::span<const std::string_view> local_names)
    : services_(std::move(services)), pools_(pools), local_(local_names.begin(), local_names.end()) {
    // emplace keeps the first entry when a name occurs twice.
    for (const auto& spec : table) by_name_.emplace(spec.name, &spec);
}

// With no local names, asynchronous commands go to the remote slot, while posted jobs may use
// either slot; both are the same pool here.
Registry::Registry(std::shared_ptr<services::AppServices> services, std::span<const services::CommandSpec> table,
                   runtime::WorkerPool& serial, runtime::WorkerPool& pool)
    : Registry(std::move(services), table, CommandPools{serial, pool, pool}, {}) {}

runtime::WorkerPool& Registry::executor_of(const services::CommandSpec& spec) {
    // The kind is tested first: a synchronous command stays on the serial pool even if its name is
    // in the local set.
    if (spec.kind == services::CommandKind::Synchronous) return pools_.serial;
    return local_.contains(spec.name) ? pools_.local : pools_.remote;
}

void Registry::post(std::function<void()> job, bool goes_out) {
    (goes_out ? pools_.remote : pools_.local).post(std::move(job));
}

bool Registry::invoke_handler(const std::string& name, nlohmann::json payload, bool is_bytes,
                              platform::Window window, Reply reply) {
    const services::CommandSpec* spec = find(name);
    if (!spec) return false;
    schedule(*spec, common::CommandArgs(name, std::move(payload), is_bytes), std::move(window), std::move(reply));
    return true;
}

const services::CommandSpec* Registry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

// Captures the address of `spec` and `this`, so the table entry and the registry must both live
// until the job has run. The arguments are moved into the job, since the caller has returned by
// then.
void Registry::schedule(const services::CommandSpec& spec, common::CommandArgs args, platform::Window window, Reply reply) {
    executor_of(spec).post([this, spec = &spec, args = std::move(args), window = std::move(window),
                   reply = std::move(reply)] { run(*spec, args, window, reply); });
}

void Registry::run(const services::CommandSpec& spec, const common::CommandArgs& args, platform::Window window, const Reply& reply) {
    services::CommandContext context{*services_, std::move(window)};
    try {
        // Checked inside the try block and ahead of the handler, so an ArgumentError thrown here
        // gets the same reply as one thrown while the handler reads its arguments, and the handler
        // does not start.
        commands::check_cookie_bounds(args);
        auto result = spec.handler(args, context);
        if (result) {
            reply(true, to_compact_json(*result));
        } else {
            // An error returned by the handler is an ordinary outcome: it is sent with its own
            // text and is not reported as a crash.
            reply(false, error_json(result.error()));
        }
    } catch (const common::ArgumentError& e) {
        // This clause has to stand before the catch-all, which would otherwise report a bad
        // argument as a crash. A key `id` refused for command `x` reads "invalid args `id` for
        // command `x`: " and then the reason.
        reply(false, error_json(fmt::format("invalid args `{}` for command `{}`: {}", e.key, spec.name, e.reason)));
    } catch (...) {
        // A fault in a handler is reported like any crash, and only this call fails.
        auto what = runtime::report_uncaught(fmt::format("command {}", spec.name), std::current_exception());
        reply(false, error_json(fmt::format("command {} failed: {}", spec.name, what)));
    }
}

}  // namespace vextral::app
