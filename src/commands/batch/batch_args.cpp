#include "commands/batch/batch_args.h"

#include "batch/record_reader.h"
#include "net/header_value.h"

namespace vextral::commands::batch {

const nlohmann::json& raw_argument(const common::CommandArgs& args, const std::string& key) { return args.raw(key); }

std::vector<std::string> text_list_argument(const common::CommandArgs& args, const std::string& key) {
    try {
        return vextral::batch::read_text_list(raw_argument(args, key));
    } catch (const vextral::batch::RecordError& e) {
        throw common::ArgumentError(key, e.what());
    }
}

vextral::batch::BatchTaskServices batch_task_services(services::CommandContext& context) {
    auto& services = context.services;
    return {context.window, services.history_db, services.batch_registry, services.clock};
}

std::optional<std::int32_t> optional_i32_argument(const common::CommandArgs& args, const std::string& key) {
    return args.optional_i32(key);
}

namespace {
// A cookie goes into a request header, where a line break would end it early.
std::string cookie_argument(const common::CommandArgs& args, const std::string& key) {
    auto value = args.text(key);
    if (!net::is_valid_header_value(value)) throw common::ArgumentError(key, vextral::batch::kCookieWithLineBreak);
    return value;
}
}  // namespace

vextral::batch::DriveAccount read_drive_account(const common::CommandArgs& args) {
    return {cookie_argument(args, "bduss"), cookie_argument(args, "stoken"), args.text("bdstoken")};
}

}  // namespace vextral::commands::batch
