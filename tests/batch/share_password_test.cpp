#include "batch/share_password.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

using vextral::batch::generate_share_password;
using vextral::batch::is_valid_share_password;

TEST(SharePassword, FourCharactersOfLowerCaseLettersAndDigitsEachEquallyLikely) {
    constexpr int kCalls = 100'000;
    std::map<char, int> seen;
    for (int i = 0; i < kCalls; ++i) {
        auto password = generate_share_password();
        ASSERT_EQ(password.size(), 4u);
        for (char c : password) {
            ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << password;
            ++seen[c];
        }
    }
    ASSERT_EQ(seen.size(), 36u);
    // 400,000 draws, 11,111 expected per character; 5% is more than five
    // standard deviations; a plain byte modulo 36 would put four characters 12% high.
    const double expected = kCalls * 4 / 36.0;
    for (auto [c, n] : seen) EXPECT_NEAR(n, expected, expected * 0.05) << c;
}

TEST(SharePassword, CallsDiffer) {
    std::set<std::string> distinct;
    constexpr int kCalls = 9000;
    for (int i = 0; i < kCalls; ++i) distinct.insert(generate_share_password());
    // Two calls in one clock tick must not repeat each other.
    EXPECT_GT(distinct.size(), kCalls * 9 / 10);
}

TEST(SharePassword, AFixedOneIsFourAsciiLettersOrDigits) {
    for (const char* good : {"ab12", "AB12", "Zz09", "0000"}) EXPECT_TRUE(is_valid_share_password(good)) << good;
    for (const char* bad : {"", "abc", "ab12c", "ab 1", "ab!2", "ab-1", "密码", "é123"}) {
        EXPECT_FALSE(is_valid_share_password(bad)) << bad;
    }
}
