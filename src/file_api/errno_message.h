#pragma once
// The drive's numeric result codes as short texts for the user.

#include <cstdint>
#include <string_view>

namespace vextral::file_api {

// The fixed text for a drive errno; "未知错误" for any code it does not know.
std::string_view errno_message(std::int32_t code) noexcept;

}  // namespace vextral::file_api
