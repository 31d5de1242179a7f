#pragma once
// The application core's own state: a slot for one pair of drive cookies. No
// operation fills it; drive cookies travel with every drive command instead.

#include <mutex>
#include <optional>
#include <string>

namespace vextral::app {

struct BaiduCredentials {
    std::string bduss;
    std::string stoken;
};

struct AppState {
    // The drive client's handle joins here once the drive client exists.
    std::mutex mutex;
    std::optional<BaiduCredentials> credentials;
};

}  // namespace vextral::app
