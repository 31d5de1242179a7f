#pragma once
// One announcement of the maker service, read strictly ("missing field `x`",
// "duplicate field `x`") and passed on with all eleven members in this order,
// absent ones as null.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_record.h"

namespace vextral::commands::announcement {

struct AnnouncementItem {
    std::int64_t id = 0;
    std::string title;
    std::string content;
    std::string type;
    std::int32_t priority = 0;
    std::optional<std::string> version;
    std::optional<std::string> update_strategy;
    std::optional<std::string> changelog;
    std::optional<std::string> download_url;
    std::string created_at;
    std::optional<std::string> expires_at;
};

// The service's envelope around the list; data absent or null is no item.
struct AnnouncementsResponse {
    std::int32_t code = 0;
    std::string message;
    std::optional<std::vector<AnnouncementItem>> data;
};

}  // namespace vextral::commands::announcement

namespace vextral::common {

template <>
struct RecordTraits<commands::announcement::AnnouncementItem> {
    using A = commands::announcement::AnnouncementItem;
    static constexpr std::string_view name = "AnnouncementItem";
    static constexpr auto fields = std::make_tuple(
        field("id", &A::id, Presence::Required), field("title", &A::title, Presence::Required),
        field("content", &A::content, Presence::Required), field("type", &A::type, Presence::Required),
        field("priority", &A::priority, Presence::Required), field("version", &A::version, Presence::Optional),
        field("update_strategy", &A::update_strategy, Presence::Optional),
        field("changelog", &A::changelog, Presence::Optional),
        field("download_url", &A::download_url, Presence::Optional),
        field("created_at", &A::created_at, Presence::Required),
        field("expires_at", &A::expires_at, Presence::Optional));
};

template <>
struct RecordTraits<commands::announcement::AnnouncementsResponse> {
    using R = commands::announcement::AnnouncementsResponse;
    static constexpr std::string_view name = "ApiResponse";
    static constexpr auto fields =
        std::make_tuple(field("code", &R::code, Presence::Required), field("message", &R::message, Presence::Required),
                        field("data", &R::data, Presence::Default));
};

}  // namespace vextral::common
