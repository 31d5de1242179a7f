#include "commands/batch/batch_args.h"

#include "batch/record_reader.h"

namespace vextral::commands::batch {

const nlohmann::json& raw_argument(const app::CommandArgs& args, const std::string& key) { return args.raw(key); }

std::vector<std::string> text_list_argument(const app::CommandArgs& args, const std::string& key) {
    try {
        return vextral::batch::read_text_list(raw_argument(args, key));
    } catch (const vextral::batch::RecordError& e) {
        throw app::ArgumentError(key, e.what());
    }
}

vextral::batch::BatchTaskServices batch_task_services(app::CommandContext& context) {
    auto& services = context.services;
    return {context.window, services.history_db, services.batch_registry, services.clock};
}

std::optional<std::int32_t> optional_i32_argument(const app::CommandArgs& args, const std::string& key) {
    return args.optional_i32(key);
}

}  // namespace vextral::commands::batch
