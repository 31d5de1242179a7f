/*
 * Tries counters upward from 0 and returns the first whose digest has enough leading zero bits,
 * which makes it the smallest. The same 16 characters are hashed and returned as the answer. A
 * refused difficulty and an exhausted search both come back as failure texts.
 */
#include "maker/proof_of_work.h"

#include <array>
#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>

namespace vextral::maker {
namespace {
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext new_context() { return {EVP_MD_CTX_new(), &EVP_MD_CTX_free}; }

// Fills from the last digit backwards, so small numbers get leading zeros: 255 becomes
// 00000000000000ff. `out` needs room for 16 characters and gets no terminator.
void write_counter(std::uint64_t n, char* out) {
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 15; i >= 0; --i, n >>= 4) out[i] = digits[n & 0x0f];
}
}  // namespace

// For 20 bits the first two bytes must be 0 and the third, shifted right by 4, must be 0 too: 0x0f
// passes, 0x10 does not. Without remaining bits the next byte is not read, so 256 bits stay inside
// a 32-byte digest.
bool has_leading_zero_bits(const unsigned char* digest, std::uint32_t bits) {
    std::uint32_t whole = bits / 8;
    for (std::uint32_t i = 0; i < whole; ++i) {
        if (digest[i] != 0) return false;
    }
    std::uint32_t rest = bits % 8;
    return rest == 0 || (digest[whole] >> (8 - rest)) == 0;
}

std::expected<std::string, std::string> solve_pow_challenge(const PowChallenge& challenge,
                                                            std::uint64_t max_iterations) {
    if (challenge.difficulty > kMaxPowDifficulty) {
        return std::unexpected(fmt::format("PoW难度过高({})，无法完成注册", challenge.difficulty));
    }
    // The prefix is hashed once; each counter continues from a copy of it.
    auto prefix = new_context();
    auto work = new_context();
    auto text = fmt::format("{}:{}:", challenge.challenge_id, challenge.nonce);
    EVP_DigestInit_ex(prefix.get(), EVP_sha256(), nullptr);
    EVP_DigestUpdate(prefix.get(), text.data(), text.size());

    std::array<char, 16> answer{};
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    for (std::uint64_t n = 0; n < max_iterations; ++n) {
        write_counter(n, answer.data());
        // Finalising uses a context up, so `work` is overwritten in each round and `prefix` is
        // never finalised.
        EVP_MD_CTX_copy_ex(work.get(), prefix.get());
        EVP_DigestUpdate(work.get(), answer.data(), answer.size());
        unsigned int size = 0;
        EVP_DigestFinal_ex(work.get(), digest.data(), &size);
        if (has_leading_zero_bits(digest.data(), challenge.difficulty)) return std::string(answer.data(), answer.size());
    }
    return std::unexpected(std::string("PoW计算超出上限，请稍后重试"));
}

}  // namespace vextral::maker
