#pragma once
// The drive's numeric result codes as short texts for the user.

#include <cstdint>
#include <string>
#include <string_view>

namespace vextral::file_api {

// The fixed text for a drive errno. A code it does not know keeps its number,
// "未知错误 (errno 5)", so that a user who meets it can report it.
std::string errno_message(std::int32_t code);

// `text` with the drive's own words for the same answer beside it, when the
// answer gave some that the text does not hold already: "未知错误 (errno 2)，
// 网盘提示: 参数错误". A generic text alone tells the user nothing to act on.
std::string with_drive_reason(std::string text, std::string_view reason);

// Share verification answers some codes with a meaning of its own: -9 is a
// wrong extraction code, and -62 asks for a captcha after too many attempts
// (elsewhere it means too many requests). Codes that verification may answer:
inline constexpr std::int32_t kWrongShareCode = -9;
inline constexpr std::int32_t kCaptchaAsked = -62;
inline constexpr std::int32_t kShareGone = -7;
inline constexpr std::int32_t kShareLinkGone = 105;

// A transfer's item refused because the save folder holds an entry of its name.
inline constexpr std::int32_t kNameTaken = -30;

// What a refusal of share verification with `code` means to the user.
std::string share_verify_message(std::int32_t code);

}  // namespace vextral::file_api
