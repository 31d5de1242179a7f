/*
 * Looks up three fixed keys in the raw payload and throws at the first string that is too long; a
 * missing key is skipped.
 */
#include "commands/cookie_bounds.h"

#include <fmt/format.h>

namespace vextral::commands {

void check_cookie_bounds(const common::CommandArgs& args) {
    const auto& payload = args.payload();
    if (!payload.is_object()) return;
    for (const char* key : {"bduss", "stoken", "bdstoken"}) {
        auto it = payload.find(key);
        if (it == payload.end() || !it->is_string()) continue;
        // Counts bytes: 4096 passes, 4097 throws.
        if (it->get_ref<const std::string&>().size() > kLongestCookie) {
            throw common::ArgumentError(key, fmt::format("{} 过长: 最多 {} 字节", key, kLongestCookie));
        }
    }
}

}  // namespace vextral::commands
