/*
 * Checks the solver that counts upwards until a digest starts with enough zero bits, along with
 * the bit test itself. Fixed inputs pin the exact counter found, the limits on difficulty and
 * tries, and the error texts.
 */
#include <gtest/gtest.h>

#include "maker/proof_of_work.h"

using namespace vextral::maker;

// The answer is the counter as 16 lowercase hex digits: 264 is 0x108. Difficulties 12 and 13 share
// an answer because its digest has 14 zero bits.
TEST(ProofOfWork, SmallestPassingCounter) {
    struct Case {
        std::uint32_t difficulty;
        std::string answer;
    } cases[] = {
        {0, "0000000000000000"},
        {8, "0000000000000108"},   // counter 264, digest 0088...
        {12, "0000000000001893"},  // counter 6291, digest 0003ea31..., 14 zero bits
        {13, "0000000000001893"},
        {16, "0000000000004a21"},
    };
    for (const auto& c : cases) {
        auto answer = solve_pow_challenge({"abc", "xyz", c.difficulty});
        ASSERT_TRUE(answer.has_value()) << c.difficulty;
        EXPECT_EQ(*answer, c.answer) << c.difficulty;
    }
}

TEST(ProofOfWork, BoundedSearch) {
    // A 32-byte digest has 256 bits, so 257 leading zeros can never occur and the solver refuses.
    auto too_hard = solve_pow_challenge({"abc", "xyz", 257});
    ASSERT_FALSE(too_hard.has_value());
    EXPECT_EQ(too_hard.error(), "PoW难度过高(257)，无法完成注册");
    EXPECT_FALSE(solve_pow_challenge({"abc", "xyz", kMaxPowDifficulty + 1}).has_value());

    // Counter 264 is the first to pass difficulty 8; 264 tries stop just short.
    auto cut_short = solve_pow_challenge({"abc", "xyz", 8}, 264);
    ASSERT_FALSE(cut_short.has_value());
    EXPECT_EQ(cut_short.error(), "PoW计算超出上限，请稍后重试");
    // Counting starts at 0, so 265 tries include counter 264.
    EXPECT_EQ(solve_pow_challenge({"abc", "xyz", 8}, 265).value_or(""), "0000000000000108");
}

TEST(ProofOfWork, LeadingZeroBits) {
    // 0x00 gives eight zero bits and 0x1f (00011111) three more, so 11 passes and 12 fails.
    unsigned char digest[32] = {0x00, 0x1f, 0xff};
    EXPECT_TRUE(has_leading_zero_bits(digest, 0));
    EXPECT_TRUE(has_leading_zero_bits(digest, 11));
    EXPECT_FALSE(has_leading_zero_bits(digest, 12));
    unsigned char zeros[32] = {};
    EXPECT_TRUE(has_leading_zero_bits(zeros, 256));
}
