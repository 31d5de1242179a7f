/*
 * Turns kernel random bytes into hex tokens and compares texts without stopping at the first
 * difference.
 */
#include "platform/random_token.h"

#include <vector>

#include "platform/secure_random.h"

namespace vextral::platform {

std::string random_hex_token(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    fill_random(raw);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes * 2);
    for (unsigned char byte : raw) {
        // High half first: 0xa7 becomes "a7", so 32 bytes give 64 characters.
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0f]);
    }
    return hex;
}

bool constant_time_equals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Volatile keeps the compiler from ending the loop at the first mismatch.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

}  // namespace vextral::platform
