/*
 * Asks the maker service for announcements with one blocking request and turns the reply into a
 * list or an error text. The reply passes three gates in turn, transport, HTTP status and the
 * envelope's own code, and the first that fails decides the text. The command wrapper supplies the
 * service configuration from the session state and converts the list to JSON.
 */
#include "commands/announcement/announcements.h"

#include <fmt/format.h>

#include "commands/auth/auth_commands.h"
#include "common/build_target.h"
#include "file_api/percent_encode.h"
#include "common/json_record_writer.h"
#include "net/http_client.h"

namespace vextral::commands::announcement {

std::expected<std::vector<AnnouncementItem>, std::string> fetch_announcements(const maker::MakerServiceConfig& config,
                                                                              const std::string& version,
                                                                              const std::string& tier) {
    // Trailing slashes are dropped because the path below brings its own: a base ending in "//"
    // loses both and is joined with one.
    std::string base = config.server_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    using file_api::percent_encode;
    net::HttpRequest request;
    // Each value is encoded so that a character such as "&" in a version cannot begin another
    // parameter.
    request.url = fmt::format("{}/api/v1/announcements/check?version={}&tier={}&platform={}", base,
                              percent_encode(version), percent_encode(tier), percent_encode(common::kBuildTarget));
    net::HttpClient client({.connect_timeout = config.connect_timeout, .total_timeout = config.total_timeout});
    auto response = client.send(request);
    if (!response) return std::unexpected(fmt::format("请求公告失败: {}", response.error().message));
    if (!response->is_success()) {
        return std::unexpected(fmt::format("请求公告失败 ({}): {}", response->status, response->body));
    }
    auto envelope = common::parse_json_as<AnnouncementsResponse>(response->body);
    if (!envelope) return std::unexpected(fmt::format("解析公告响应失败: {}", envelope.error()));
    // An HTTP success can still carry a refusal: any code but 0 fails the call, and the service's
    // message becomes the error unchanged.
    if (envelope->code != 0) return std::unexpected(std::move(envelope->message));
    return std::move(envelope->data).value_or(std::vector<AnnouncementItem>{});
}

services::CommandResult check_announcements(const common::CommandArgs& args, services::CommandContext& context) {
    auto version = args.text("version");
    auto tier = args.text("tier");
    auto items = fetch_announcements(auth::auth_state(context).config(), version, tier);
    if (!items) return services::command_error(items.error());
    return common::to_json_value(*items);
}

}  // namespace vextral::commands::announcement
