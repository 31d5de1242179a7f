/*
 * Checks parse_version and the ordering of its results through pairs that must compare as lower
 * and higher, then through texts it must reject.
 */
#include <gtest/gtest.h>

#include "updater/version.h"

using vextral::updater::parse_version;

// Numeric parts compare by value, so 0.9.0 is below 0.10.0; a numeric pre-release part ranks below
// a word, and a leading "v" is accepted.
TEST(UpdateVersion, ComparesAsNumbersWithPreReleasesBelowTheirRelease) {
    struct Case {
        const char* lower;
        const char* higher;
    } ordered[] = {
        {"0.1.0", "0.2.0"},         {"0.9.0", "0.10.0"},           {"1.9.9", "2.0.0"},
        {"1.0.0-rc.1", "1.0.0"},    {"1.0.0-alpha", "1.0.0-alpha.1"}, {"1.0.0-alpha.2", "1.0.0-alpha.10"},
        {"1.0.0-9", "1.0.0-alpha"}, {"1.0.0-beta", "1.0.0-rc"},    {"0.1.0", "v0.1.1"},
    };
    for (const auto& c : ordered) {
        SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
        auto lower = parse_version(c.lower);
        auto higher = parse_version(c.higher);
        ASSERT_TRUE(lower && higher);
        EXPECT_LT(*lower, *higher);
        EXPECT_GT(*higher, *lower);
    }
    // Build metadata after "+" plays no part in equality.
    EXPECT_EQ(*parse_version("1.2.3+build.5"), *parse_version("1.2.3"));
    for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "-1.2.3", "1.2.3-$"}) {
        EXPECT_FALSE(parse_version(bad)) << bad;
    }
}
