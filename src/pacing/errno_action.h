#pragma once
// How one drive answer is classified by its errno, and by the transfer answer's
// own message where the drive reports more than the code says.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vextral::pacing {

struct ErrnoAction {
    enum class Kind { Success, Retry, Fail, SessionExpired };

    Kind kind = Kind::Success;
    std::string message;               // Retry and Fail
    std::chrono::seconds delay{0};     // Retry

    static ErrnoAction success() { return {Kind::Success, {}, {}}; }
    static ErrnoAction retry(std::string message, std::chrono::seconds delay) {
        return {Kind::Retry, std::move(message), delay};
    }
    static ErrnoAction fail(std::string message) { return {Kind::Fail, std::move(message), {}}; }
    static ErrnoAction session_expired() { return {Kind::SessionExpired, {}, {}}; }

    bool operator==(const ErrnoAction&) const = default;
};

ErrnoAction classify_errno(std::int32_t errno_code);
// For share-link transfers: errno 12 is told apart by the drive's message.
ErrnoAction classify_transfer_errno(std::int32_t errno_code, std::string_view message);

}  // namespace vextral::pacing
