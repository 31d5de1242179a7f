#pragma once
// The share-key cache rule, applied alike by sync runs and by the task form's
// command: a stored key is reused while more than three days of its thirty
// remain; otherwise the share is verified again and the new key saved for
// thirty days from the rule's start. A failed lookup counts as a miss and a
// failed save is only a warning; a failed verification writes nothing.
// Log lines name the account and the short link, never the key.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "baidu_sync/sync_db.h"

namespace vextral::baidu_sync {

inline constexpr std::int64_t kShareKeyLifetimeSeconds = 2'592'000;  // 30 days
inline constexpr std::int64_t kShareKeyRefreshSeconds = 259'200;     // refresh with 3 days or less left

// Who applies the rule: the target of its log lines and a suffix for each.
struct ShareKeyCaller {
    std::string_view log_target;
    std::string_view log_suffix;
};
inline constexpr ShareKeyCaller kRunCaller{"vextral::baidu_sync::executor", ""};
inline constexpr ShareKeyCaller kFormCaller{"vextral::commands::file", " (前端表单)"};

// Verifies the share anew: the key (possibly empty) or the failure's text.
using FetchShareKey = std::function<std::expected<std::string, std::string>()>;

// The key for (account_uk, surl, pwd) by the rule above; a failed fetch is
// answered with its text unchanged.
[[nodiscard]] std::expected<std::string, std::string> obtain_share_key(BaiduSyncDb& db, std::int64_t account_uk,
                                                         const std::string& surl, const std::string& pwd,
                                                         const FetchShareKey& fetch, const ShareKeyCaller& caller);

}  // namespace vextral::baidu_sync
