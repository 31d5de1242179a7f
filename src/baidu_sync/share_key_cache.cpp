/*
 * Answers a share key from the store when it has enough life left, and otherwise calls the
 * caller's `fetch` and stores what it returns. Only a failed fetch makes the whole call fail.
 */
#include "baidu_sync/share_key_cache.h"

#include "platform/logging.h"

namespace vextral::baidu_sync {

std::expected<std::string, std::string> obtain_share_key(BaiduSyncDb& db, std::int64_t account_uk,
                                                         const std::string& surl, const std::string& pwd,
                                                         const FetchShareKey& fetch, const ShareKeyCaller& caller) {
    const auto target = caller.log_target;
    const auto suffix = caller.log_suffix;
    // Taken before the fetch and used for the new expiry too, so a slow verification shortens the
    // stored life rather than stretching it.
    auto now = db.clock()->unix_seconds();
    auto stored = db.get_share_sekey(account_uk, surl, pwd);
    if (stored && *stored) {
        auto remaining = (*stored)->expires_at - now;
        auto days = remaining / 86'400;
        // Strictly more: with 259,201 seconds left the key is reused and logged as 3 days, with
        // 259,200 it is refreshed. An expired key gives a negative remainder and is refreshed too.
        if (remaining > kShareKeyRefreshSeconds) {
            logging::info(target, "[sekey缓存命中] uk={}, surl={}, 剩余{}天{}", account_uk, surl, days, suffix);
            return (*stored)->sekey;
        }
        logging::info(target, "[sekey即将过期] uk={}, surl={}, 剩余{}天，刷新中...{}", account_uk, surl, days, suffix);
    } else {
        logging::info(target, "[sekey未缓存] uk={}, surl={}, 首次从API获取{}", account_uk, surl, suffix);
    }
    logging::info(target, "[sekey请求API] uk={}, surl={}{}", account_uk, surl, suffix);
    auto fetched = fetch();
    if (!fetched) return std::unexpected(fetched.error());
    logging::info(target, "[sekey已获取] uk={}, surl={}, 已缓存，过期时间={}天后{}", account_uk, surl,
                  kShareKeyLifetimeSeconds / 86'400, suffix);
    if (auto saved = db.save_share_sekey(account_uk, surl, pwd, *fetched, now + kShareKeyLifetimeSeconds); !saved) {
        logging::warn(target, "保存 sekey 缓存失败: {}", saved.error());
    }
    return *fetched;
}

}  // namespace vextral::baidu_sync
