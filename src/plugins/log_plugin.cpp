/*
 * Forwards a log line of the page to the program's logging, after checking its level and putting
 * the location, when given, in front of the message.
 */
#include "plugins/log_plugin.h"

#include <fmt/format.h>

#include "platform/logging.h"

namespace vextral::plugins {
namespace {
// The page numbers its levels 1 (trace) to 5 (error).
logging::Level level_from_page(std::uint32_t level) {
    // The handler has already refused levels outside 1 to 5, so default stands for 5 here.
    switch (level) {
        case 1: return logging::Level::Trace;
        case 2: return logging::Level::Debug;
        case 3: return logging::Level::Info;
        case 4: return logging::Level::Warn;
        default: return logging::Level::Error;
    }
}
}  // namespace

void install_log_plugin(PluginRouter& router) {
    router.add("plugin:log|log", [](const common::CommandArgs& args) -> PluginResult {
        auto level = args.u32("level");
        if (level < 1 || level > 5) {
            throw common::ArgumentError("level", common::invalid_value(args.payload().at("level"), "a level from 1 to 5"));
        }
        auto message = args.text("message");
        auto location = args.optional_text("location");
        // Location "a.js:7" and message "failed" give "a.js:7: failed".
        logging::write(level_from_page(level), "vextral::webui",
                       location ? fmt::format("{}: {}", *location, message) : message);
        return nullptr;
    });
}

}  // namespace vextral::plugins
