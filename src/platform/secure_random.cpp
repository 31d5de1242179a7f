/*
 * Fetches random bytes from getrandom until the buffer is full, or throws, and builds UUIDs from
 * them.
 */
#include "platform/secure_random.h"

#include <array>
#include <cerrno>
#include <stdexcept>

#include <fmt/format.h>
#include <sys/random.h>

namespace vextral::platform {

void fill_random(std::span<unsigned char> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Without the kernel's generator there is no safe fallback.
            throw std::runtime_error("getrandom failed");
        }
        // A call may deliver fewer bytes than asked for, so the next one continues behind them.
        done += static_cast<std::size_t>(n);
    }
}

std::string random_uuid_v4() {
    std::array<unsigned char, 16> b{};
    fill_random(b);
    // The upper four bits become the version, 4: 0xa7 turns into 0x47.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    // The top two bits become the variant, binary 10: 0xff turns into 0xbf.
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                       b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                       b[15]);
}

}  // namespace vextral::platform
