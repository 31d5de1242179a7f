#include "platform/key_handover.h"

#include "platform/random_token.h"

namespace vextral::platform {
namespace {
// Swaps whose page has not fetched its key yet; an older code goes unused.
constexpr std::size_t kOffered = 16;
}  // namespace

std::string KeyHandover::offer() {
    auto code = random_hex_token(32);
    std::lock_guard lock(mutex_);
    offered_.push_back(code);
    if (offered_.size() > kOffered) offered_.pop_front();
    return code;
}

std::optional<std::string> KeyHandover::take(std::string_view code) {
    std::lock_guard lock(mutex_);
    // Every code is compared, so the time taken does not tell which one matched.
    auto found = offered_.end();
    for (auto it = offered_.begin(); it != offered_.end(); ++it) {
        if (constant_time_equals(code, *it) && found == offered_.end()) found = it;
    }
    if (found == offered_.end()) return std::nullopt;
    offered_.erase(found);
    return page_key_;
}

std::string KeyHandover::location(std::string_view code) { return "/#handover=" + std::string(code); }

}  // namespace vextral::platform
