#pragma once
// Extraction passwords for the share links that batch runs create.

#include <string>
#include <string_view>

namespace vextral::batch {

// Four characters of [a-z0-9], drawn uniformly from the operating system's
// CSPRNG: a share password must not be guessable from the time it was made.
std::string generate_share_password();

// A password the user fixes: exactly 4 ASCII letters or digits, the form the
// drive accepts.
bool is_valid_share_password(std::string_view password);
inline constexpr std::string_view kInvalidSharePasswordText = "分享密码必须为4位字母或数字";

}  // namespace vextral::batch
