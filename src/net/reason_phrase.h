#pragma once
// The standard reason phrase of an HTTP status, for texts such as
// "请求失败: HTTP 404 Not Found". libcurl hands us only the number.

#include <string>
#include <string_view>

namespace vextral::net {

// "<unknown status code>" for a code without a standard phrase.
std::string_view reason_phrase(int status) noexcept;

// The number, a blank and the phrase: "404 Not Found".
std::string status_text(int status);

}  // namespace vextral::net
