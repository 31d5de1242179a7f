/*
 * Takes a call from the bridge as a name and a raw body, turns the body into arguments and queues
 * the work on the registry's pools. Plugin names lead to call_plugin, which replies itself; table
 * commands go through Registry::schedule, which replies from the handler's outcome. The boolean
 * result only says whether the name was known, while the outcome arrives later through the reply.
 */
#include "app/dispatcher.h"

#include <fmt/format.h>

#include "common/json_document.h"

namespace vextral::app {
namespace {
// Parsing this much takes microseconds: done at once, it spares a thread hop.
constexpr std::size_t kParseInPlaceBytes = 16 * 1024;

// The updater's calls go out to the maker service; every other plugin works
// on the program's own state (its database, its store, its log, a window).
bool goes_out(std::string_view plugin_command) { return plugin_command.starts_with("plugin:updater|"); }
}  // namespace

std::expected<common::CommandArgs, std::string> arguments_from_body(const std::string& command, std::string_view body) {
    auto document = common::parse_json_document(body);
    if (document) return common::CommandArgs(command, std::move(*document));
    if (document.error().kind == common::JsonParseError::Kind::TooDeep) {
        return std::unexpected(fmt::format("命令 {} 的参数无法读取: {}", command, document.error().message));
    }
    // The empty document is only a placeholder; the true flag marks the payload as bytes.
    return common::CommandArgs(command, nlohmann::json(), true);
}

Dispatcher::Dispatcher(Registry& registry, std::shared_ptr<const plugins::PluginRouter> plugins, platform::Window window)
    : registry_(registry), plugins_(std::move(plugins)), window_(std::move(window)) {}

// The name is checked before anything is queued, so a false result leaves the reply unused and the
// caller still has to answer.
bool Dispatcher::invoke(const std::string& name, std::string body, platform::CommandReply reply) {
    if (plugins::is_plugin_command(name)) {
        if (!plugins_ || !plugins_->has(name)) return false;
        const bool out = goes_out(name);
        // The job captures `this`, so the dispatcher must outlive the jobs it has queued. The name
        // and body are owned by the job because it runs after this call has returned.
        registry_.post([this, name, body = std::move(body), reply = std::move(reply)] { call_plugin(name, body, reply); },
                       out);
        return true;
    }
    const services::CommandSpec* spec = registry_.find(name);
    if (!spec) return false;
    // One parse-and-queue step serves both paths below. A body refused as too deep is answered
    // here and never reaches the registry.
    auto schedule = [this, spec, name, reply](std::string_view text) {
        auto args = arguments_from_body(name, text);
        if (!args) return reply(false, error_json(args.error()));
        registry_.schedule(*spec, std::move(*args), window_, reply);
    };
    // A body of 16,384 bytes is parsed on the calling thread; one of 16,385 bytes goes to the
    // local pool first, and the command is then queued from there.
    if (body.size() <= kParseInPlaceBytes) {
        schedule(body);
    } else {
        // Parsing needs no network: it waits behind no drive call.
        registry_.post(
            [schedule = std::move(schedule), body = std::move(body)]() mutable {
                // Moving the text into a local frees it when this job returns, whatever the
                // lifetime of the job object; that is why the lambda is mutable.
                std::string text = std::move(body);
                schedule(text);
            },
            false);
    }
    return true;
}

void Dispatcher::call_plugin(const std::string& name, std::string_view body,
                             const platform::CommandReply& reply) const {
    auto args = arguments_from_body(name, body);
    if (!args) return reply(false, error_json(args.error()));
    auto result = plugins_->invoke(*args);
    if (!*result) return reply(false, error_json(result->error()));
    reply(true, to_compact_json(result->value()));
    // Told only after a successful reply has been handed over; both error paths return earlier.
    plugins_->answered(name);
}

// The returned function holds a plain pointer to this dispatcher, which must live as long as the
// bridge can call it.
platform::CommandInvoker Dispatcher::invoker() {
    return [this](const std::string& name, std::string body, platform::CommandReply reply) {
        return invoke(name, std::move(body), std::move(reply));
    };
}

}  // namespace vextral::app
