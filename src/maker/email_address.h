#pragma once
// An e-mail address as a browser's e-mail input accepts it (the living
// standard's "valid e-mail address"): the interface checks the same form, so
// the back end refuses exactly what the registration form would not send.

#include <string_view>

namespace vextral::maker {

inline constexpr std::string_view kInvalidEmailText = "请输入有效的邮箱地址";

bool is_email_address(std::string_view text);

}  // namespace vextral::maker
