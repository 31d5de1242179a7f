#pragma once
// What every drive operation shares: the Cookie header (account.h), the form Content-Type,
// the log target and the debug line, and the check on outside values that go
// into a query or body unencoded.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/json_integer.h"
#include "file_api/account.h"
#include "file_api/lenient_readers.h"

#include "net/http_request.h"
#include "platform/logging.h"

namespace vextral::file_api {

inline constexpr std::string_view kLogTarget = "vextral::file_api";
inline constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

// `request` marked as a change of the drive, so that it goes out once per
// call (see net::HttpRequest::writes). Reads stay unmarked, POSTs among them.
inline net::HttpRequest as_write(net::HttpRequest request) {
    request.writes = true;
    return request;
}

template <typename... Args>
void log_debug(fmt::format_string<Args...> format, Args&&... args) {
    logging::write(logging::Level::Debug, kLogTarget, fmt::format(format, std::forward<Args>(args)...));
}

// A share key is sent as the drive set it, so it cannot be encoded; instead it
// may hold only cookie-value characters that cannot end a query value or a
// cookie pair.
bool is_plain_share_key(std::string_view sekey);
inline constexpr std::string_view kBadShareKey = "分享密钥含有无效字符";

// A number of a drive answer already parsed as a document: a JSON integer or
// a string of its digits, as the strict readers take it; none for anything else.
inline std::optional<std::int64_t> drive_integer(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        auto n = common::json_integer<std::int64_t>(value);
        return n ? std::optional(*n) : std::nullopt;
    }
    if (!value.is_string()) return std::nullopt;
    auto parsed = common::integer_from_text(value.get_ref<const std::string&>(), std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max());
    return parsed ? std::optional(*parsed) : std::nullopt;
}

// Lists in list notation for log lines: "[11, 22]".
template <typename T>
std::string list_notation(const T& items) {
    return fmt::format("[{}]", fmt::join(items, ", "));
}

}  // namespace vextral::file_api
