#pragma once
// The application core's own state: a handle of the drive account client and a
// slot for one drive account. No operation fills the slot; drive
// cookies travel with every drive command instead.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "file_api/account.h"

namespace vextral::baidu_api {
class BaiduClient;
}

namespace vextral::services {

struct AppState {
    // The managed drive account client itself (shared, not a copy), set where
    // the drive clients are built. The credential commands do not use it.
    std::shared_ptr<baidu_api::BaiduClient> client;
    std::mutex mutex;  // guards `credentials`
    std::optional<file_api::Account> credentials;
};

}  // namespace vextral::services
