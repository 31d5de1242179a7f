#include "commands/batch/batch_args.h"

#include <fmt/format.h>

#include <limits>

#include "batch/record_reader.h"

namespace vextral::commands::batch {

const nlohmann::json& raw_argument(const app::CommandArgs& args, const std::string& key) {
    const auto& payload = args.payload();
    if (payload.is_object()) {
        auto it = payload.find(key);
        if (it != payload.end() && !it->is_null()) return *it;
        if (it != payload.end()) throw app::ArgumentError(key, app::invalid_type(nullptr, "a value"));
    }
    throw app::ArgumentError(key, fmt::format("command {} missing required key {}", args.command(), key));
}

std::vector<std::string> text_list_argument(const app::CommandArgs& args, const std::string& key) {
    try {
        return vextral::batch::read_text_list(raw_argument(args, key));
    } catch (const vextral::batch::RecordError& e) {
        throw app::ArgumentError(key, e.what());
    }
}

std::optional<std::int32_t> optional_i32_argument(const app::CommandArgs& args, const std::string& key) {
    auto value = args.optional_i64(key);
    if (!value) return std::nullopt;
    if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()) {
        throw app::ArgumentError(key, app::invalid_value(*value, "i32"));
    }
    return static_cast<std::int32_t>(*value);
}

}  // namespace vextral::commands::batch
