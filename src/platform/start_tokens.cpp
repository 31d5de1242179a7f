#include "platform/start_tokens.h"

#include "platform/random_token.h"

namespace vextral::platform {
namespace {
// Addresses handed out and not yet opened, and opened ones still recognised.
constexpr std::size_t kKept = 16;

// Every entry is compared, so the time taken does not tell which one matched.
bool holds(const std::deque<std::string>& tokens, std::string_view candidate, std::size_t* index = nullptr) {
    bool found = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (constant_time_equals(candidate, tokens[i]) && !found) {
            found = true;
            if (index) *index = i;
        }
    }
    return found;
}

void keep_bounded(std::deque<std::string>& tokens, std::string token) {
    tokens.push_back(std::move(token));
    if (tokens.size() > kKept) tokens.pop_front();
}
}  // namespace

std::string StartTokens::issue() {
    auto token = random_hex_token(32);
    std::lock_guard lock(mutex_);
    keep_bounded(unused_, token);
    return token;
}

StartTokens::Redeemed StartTokens::redeem(std::string_view candidate) {
    std::lock_guard lock(mutex_);
    std::size_t index = 0;
    if (holds(unused_, candidate, &index)) {
        keep_bounded(used_, std::move(unused_[index]));
        unused_.erase(unused_.begin() + static_cast<std::ptrdiff_t>(index));
        return Redeemed::Opened;
    }
    return holds(used_, candidate) ? Redeemed::AlreadyUsed : Redeemed::Unknown;
}

}  // namespace vextral::platform
