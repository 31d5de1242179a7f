#pragma once
// How the page key reaches the page without any address holding it. The swap
// of a start token sends the browser to "/#handover=<code>", a code of that
// swap's own; the page takes the code out of its address at once and fetches
// the key with it and the session cookie, once. Browsers keep the addresses
// they visit, fragments included, in their history and favicon files: what
// stays there is a code already spent. The code rides in no request the
// browser sends anywhere, so the cookie alone, which reaches every port of
// this host, fetches nothing.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vextral::platform {

class KeyHandover {
public:
    explicit KeyHandover(std::string page_key) : page_key_(std::move(page_key)) {}

    // A fresh code for one swap, good for one fetch of the key.
    std::string offer();
    // The key, for a code offered and not used yet; none for any other.
    std::optional<std::string> take(std::string_view code);

    // Where the swap sends the page with `code`.
    static std::string location(std::string_view code);

private:
    std::mutex mutex_;
    std::string page_key_;
    std::deque<std::string> offered_;  // oldest first, a bounded number
};

}  // namespace vextral::platform
