#pragma once
// The application core's own state: a handle of the drive account client and a
// slot for one pair of drive cookies. No operation fills the slot; drive
// cookies travel with every drive command instead.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vextral::baidu_api {
class BaiduClient;
}

namespace vextral::services {

struct BaiduCredentials {
    std::string bduss;
    std::string stoken;
};

struct AppState {
    // The managed drive account client itself (shared, not a copy), set where
    // the drive clients are built. The credential commands do not use it.
    std::shared_ptr<baidu_api::BaiduClient> client;
    std::mutex mutex;  // guards `credentials`
    std::optional<BaiduCredentials> credentials;
};

}  // namespace vextral::services
