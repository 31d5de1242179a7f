/*
 * Reads a source's folder list, and tests a source configuration by parsing it as the form that
 * the sync type selects.
 */
#include "baidu_sync/sync_source.h"

#include <fmt/format.h>

namespace vextral::baidu_sync {

std::expected<std::vector<std::string>, std::string> read_selected_dirs(std::string_view text) {
    return common::parse_json_as<std::vector<std::string>>(text);
}

std::expected<void, std::string> check_source_config(std::string_view sync_type, std::string_view text) {
    // Generic because each reader returns a different type; the parsed configuration is dropped
    // and only its error is passed on.
    auto checked = [](const auto& config) -> std::expected<void, std::string> {
        if (!config) return std::unexpected(config.error());
        return {};
    };
    if (sync_type == "share") return checked(read_source_config<BaiduShareSourceConfig>(text));
    if (sync_type == "friend") return checked(read_source_config<BaiduFriendSourceConfig>(text));
    if (sync_type == "group") return checked(read_source_config<BaiduGroupSourceConfig>(text));
    return std::unexpected(fmt::format("未知的同步类型: {}", sync_type));
}

}  // namespace vextral::baidu_sync
