#pragma once
// The answers of the user-information and quota endpoints, read as drive
// answers: every number a JSON integer or a string of its digits, in range.
// Only the fields the program reads are kept, and checked: the quota answer's
// other keys (request_id, free, server_time, ...) are skipped unread, so that
// a shape nobody looks at never refuses an account's quota.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "common/json_record.h"

namespace vextral::baidu_api {

using common::field;
using common::Presence;

struct UserInfoData {
    std::int64_t uk = 0;
    std::string username;
    std::string photo;
    std::int32_t is_vip = 0;
    std::int32_t is_svip = 0;
};

struct UserInfoResponse {
    std::int32_t error_code = 0;
    std::string error_msg;
    std::optional<UserInfoData> user_info;
};

struct QuotaResponse {
    std::int32_t errno_code = 0;
    std::string errmsg;
    std::int64_t total = 0;
    std::int64_t used = 0;
};

}  // namespace vextral::baidu_api

namespace vextral::common {

template <>
struct RecordTraits<baidu_api::UserInfoData> {
    using R = baidu_api::UserInfoData;
    static constexpr std::string_view name = "UserInfoData";
    static constexpr auto fields =
        std::make_tuple(field("uk", &R::uk, Presence::Required), field("username", &R::username, Presence::Required),
                        field("photo", &R::photo), field("is_vip", &R::is_vip), field("is_svip", &R::is_svip));
};

template <>
struct RecordTraits<baidu_api::UserInfoResponse> {
    using R = baidu_api::UserInfoResponse;
    static constexpr std::string_view name = "UserInfoResponse";
    static constexpr auto fields = std::make_tuple(field("error_code", &R::error_code, Presence::Required),
                                                   field("error_msg", &R::error_msg), field("user_info", &R::user_info));
};

template <>
struct RecordTraits<baidu_api::QuotaResponse> {
    using R = baidu_api::QuotaResponse;
    static constexpr std::string_view name = "QuotaResponse";
    static constexpr auto fields =
        std::make_tuple(field("errno", &R::errno_code, Presence::Required), field("errmsg", &R::errmsg),
                        field("total", &R::total), field("used", &R::used));
};

}  // namespace vextral::common
