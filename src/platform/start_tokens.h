#pragma once
// The tokens of start addresses. Each opens one session, once: an address
// copied out of a terminal, a shell history or a screen share is worth
// nothing after it was opened. Every address asked for (at start, and for
// each later start that hands over to this one) has a token of its own.

#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace vextral::platform {

class StartTokens {
public:
    enum class Redeemed { Opened, AlreadyUsed, Unknown };

    // A fresh token, good for one use.
    std::string issue();
    // Opened the first time a token is offered; a used one is told apart from
    // one never issued, so the page can say what to do.
    Redeemed redeem(std::string_view candidate);

private:
    std::mutex mutex_;
    std::deque<std::string> unused_;  // oldest first, a bounded number
    std::deque<std::string> used_;
};

}  // namespace vextral::platform
