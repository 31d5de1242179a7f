#pragma once
// check_announcements {version, tier}: the maker service's announcements for
// this version, tier and platform. Unsigned, no bearer, with the maker
// client's time-outs; nothing is logged or kept.

#include <expected>
#include <string>
#include <vector>

#include "services/command.h"
#include "commands/announcement/announcement_records.h"
#include "maker/maker_service_config.h"

namespace vextral::commands::announcement {

[[nodiscard]] std::expected<std::vector<AnnouncementItem>, std::string> fetch_announcements(const maker::MakerServiceConfig& config,
                                                                              const std::string& version,
                                                                              const std::string& tier);

[[nodiscard]] services::CommandResult check_announcements(const common::CommandArgs& args, services::CommandContext& context);

}  // namespace vextral::commands::announcement
