#include "batch/share_password.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

using vextral::batch::generate_share_password;

TEST(SharePassword, FourCharactersOfLowerCaseLettersAndDigits) {
    for (int i = 0; i < 1000; ++i) {
        auto password = generate_share_password();
        ASSERT_EQ(password.size(), 4u);
        for (char c : password) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << password;
    }
}

TEST(SharePassword, EveryCharacterOccursAndCallsDiffer) {
    std::map<char, int> seen;
    std::set<std::string> distinct;
    constexpr int kCalls = 9000;
    for (int i = 0; i < kCalls; ++i) {
        auto password = generate_share_password();
        distinct.insert(password);
        for (char c : password) ++seen[c];
    }
    EXPECT_EQ(seen.size(), 36u);
    // 36,000 draws: 1,000 expected per character; a biased or stuck generator
    // falls far outside this band.
    for (auto [c, n] : seen) EXPECT_TRUE(n > 800 && n < 1200) << c << " " << n;
    // Two calls in one clock tick must not repeat each other.
    EXPECT_GT(distinct.size(), kCalls * 9 / 10);
}
