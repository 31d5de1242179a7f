#pragma once
// The steps every sync command shares: its services, its log target, a
// record argument read by the sync records' strict reader, and the reply.

#include <string>
#include <string_view>

#include "services/command.h"

namespace vextral::baidu_sync {
class BaiduSyncDb;
class BaiduSyncScheduler;
struct TargetClaim;
}  // namespace vextral::baidu_sync

namespace vextral::commands::sync {

inline constexpr std::string_view kTarget = "vextral::baidu_sync::commands";

baidu_sync::BaiduSyncDb& store_of(services::CommandContext& context);
baidu_sync::BaiduSyncScheduler& scheduler_of(services::CommandContext& context);

// Refuses `claim` when its target overlaps a stored task's where either
// mirrors (baidu_sync::check_targets_apart); a failed read of the tasks refuses too.
[[nodiscard]] std::expected<void, std::string> check_apart_from_stored(services::CommandContext& context,
                                                                       const baidu_sync::TargetClaim& claim);

// The same for the stored task `id` about to be enabled; an id that no task
// has passes, for the operation to answer as it does.
[[nodiscard]] std::expected<void, std::string> check_enabling(services::CommandContext& context, const std::string& id);

// The same for a copy of the stored task `id`, which writes into the task's
// own target: refused with the create's text when either mirrors.
[[nodiscard]] std::expected<void, std::string> check_copy_apart(services::CommandContext& context, const std::string& id);

// The argument under `key` read by `read` (JSON value → expected record); a
// refusal is the bridge's argument error for that key.
template <typename Read>
auto record_argument(const common::CommandArgs& args, const std::string& key, Read read) {
    const auto& payload = args.payload();
    auto found = payload.is_object() ? payload.find(key) : payload.end();
    auto record = read(found == payload.end() ? args.raw(key) : *found);
    if (!record) throw common::ArgumentError(key, record.error());
    return std::move(*record);
}

// The operation's value as JSON through `to_json`, or its error text unchanged.
template <typename T, typename ToJson>
[[nodiscard]] services::CommandResult answer(std::expected<T, std::string> result, ToJson to_json) {
    if (!result) return services::command_error(std::move(result.error()));
    return nlohmann::ordered_json(to_json(*result));
}

[[nodiscard]] inline services::CommandResult answer_null(std::expected<void, std::string> result) {
    if (!result) return services::command_error(std::move(result.error()));
    return nlohmann::ordered_json(nullptr);
}

}  // namespace vextral::commands::sync
