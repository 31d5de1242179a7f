/*
 * Turns blocks of random bytes into characters of the alphabet, one byte each, while the check for
 * user passwords stands apart and also admits capitals, which a generated password never holds.
 */
#include "batch/share_password.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/secure_random.h"

namespace vextral::batch {
namespace {

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kLength = 4;
// 252 is the largest multiple of 36 below 256: bytes from 252 on are drawn
// again, so every character is equally likely.
constexpr unsigned kUnbiasedLimit = 256 - 256 % kAlphabet.size();

}  // namespace

std::string generate_share_password() {
    std::string password;
    password.reserve(kLength);
    std::array<unsigned char, 16> pool{};
    // A block falls short only when more than 12 of its 16 bytes are rejected; the next block then
    // continues the password already begun.
    while (password.size() < kLength) {
        platform::fill_random(pool);
        for (unsigned char byte : pool) {
            if (byte >= kUnbiasedLimit) continue;
            // Byte 37 gives index 1, the letter `b`.
            password.push_back(kAlphabet[byte % kAlphabet.size()]);
            if (password.size() == kLength) break;
        }
    }
    return password;
}

bool is_valid_share_password(std::string_view password) {
    auto ascii_alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    return password.size() == kLength && std::all_of(password.begin(), password.end(), ascii_alnum);
}

}  // namespace vextral::batch
