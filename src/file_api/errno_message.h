#pragma once
// The drive's numeric result codes as short texts for the user.

#include <cstdint>
#include <string>

namespace vextral::file_api {

// The fixed text for a drive errno. A code it does not know keeps its number,
// "未知错误 (errno 5)", so that a user who meets it can report it.
std::string errno_message(std::int32_t code);

}  // namespace vextral::file_api
