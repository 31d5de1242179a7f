#pragma once
// The operating system and processor this build runs on, as the maker service
// names them: "linux-x86_64". Announcements are asked for it, and the update
// feed keys its packages by it.

#include <string_view>

namespace vextral::common {

#if defined(__x86_64__)
inline constexpr std::string_view kBuildTarget = "linux-x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kBuildTarget = "linux-aarch64";
#else
inline constexpr std::string_view kBuildTarget = "linux-unknown";
#endif

}  // namespace vextral::common
