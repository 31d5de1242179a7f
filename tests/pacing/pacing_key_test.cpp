/*
 * Checks how a pacing key is made from an account id, or from a cookie through a lookup. A cookie
 * the lookup knows gives the id's own key, an unknown one gives a key made of a digest.
 */
#include <gtest/gtest.h>

#include "pacing/pacing_key.h"

using vextral::pacing::pacing_account_id;
using vextral::pacing::pacing_account_id_from_cookie;

TEST(PacingKey, UkWhenKnownElseAShortDigestNeverTheCookie) {
    const std::string bduss = "abcDEF-secret-cookie-value";
    EXPECT_EQ(pacing_account_id(1234567890123), "baidu:1234567890123");
    // The same account gives the same key whether the caller holds the uk or the cookie.
    auto stored = [&](std::string_view cookie) -> std::optional<std::uint64_t> {
        if (cookie == bduss) return 1234567890123;
        return std::nullopt;
    };
    EXPECT_EQ(pacing_account_id_from_cookie(bduss, stored), pacing_account_id(1234567890123));

    auto unknown = pacing_account_id_from_cookie("other-cookie", stored);
    // SHA-256("other-cookie"), first 8 bytes.
    EXPECT_EQ(unknown, "baidu:bduss-f978c63626cfc6a9");
    // Passing no lookup counts as a lookup that knows nobody, so the digest key is the same.
    EXPECT_EQ(pacing_account_id_from_cookie("other-cookie", {}), unknown);
    EXPECT_NE(pacing_account_id_from_cookie(bduss, {}), unknown);
    EXPECT_EQ(pacing_account_id_from_cookie(bduss, {}).find("secret"), std::string::npos);
}
