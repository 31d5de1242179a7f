/*
 * Checks request signing at two levels: the signature computed from method, path, body, key,
 * timestamp and nonce, and the headers and body built around it. Known results pin the
 * computation; the later tests take the timestamp and nonce a call produced and feed them back in,
 * which must reproduce the same signature.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "maker/signing.h"

using namespace vextral::maker;

namespace {
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
}

// Expected values computed independently (HMAC over the key's 64 text bytes).
TEST(Signing, GoldenVectors) {
    struct Case {
        std::string method, path, body;
        std::int64_t timestamp;
        std::string nonce, expected;
    } cases[] = {
        {"GET", "/api/v1/config/public", "", 1700000000, "3f2a6c1e-8b4d-4e2f-9a1b-5c6d7e8f9012",
         "58a816c31521e5311b0b7f69ddc73f5d97506f283c531169ca9f868eec498fdb"},
        {"POST", "/api/v1/auth/logout", "{}", 1700000001, "00000000-0000-4000-8000-000000000000",
         "818a861c6ad515f1740f302d4ddb7558a8d7b6f06b7be957686f6cabf889f2cf"},
        {"PUT", "/api/v1/auth/profile", R"({"email":"新@example.com","new_password":"p"})", 1765800000,
         "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d", "a0f4ee063782e66f31834512fc4d02e1eba0c09ec7d25d63263ed11abeefec95"},
    };
    for (const auto& c : cases) {
        // Passing timestamp and nonce explicitly makes the result repeatable, so it can be
        // compared with a fixed value.
        auto signature = compute_signature(c.method, c.path, c.body, kKey, c.timestamp, c.nonce);
        EXPECT_EQ(signature.timestamp, std::to_string(c.timestamp));
        EXPECT_EQ(signature.nonce, c.nonce);
        EXPECT_EQ(signature.signature, c.expected) << c.method << " " << c.path;
    }
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5_hex("{}"), "99914b932bd37a50b983c5e7c90ae93b");
}

TEST(Signing, FreshTimestampAndNonceEveryCall) {
    std::set<std::string> nonces;
    // The shape of a random (version 4) UUID: the third group starts with 4, the fourth with 8, 9,
    // a or b.
    std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    for (int i = 0; i < 50; ++i) {
        auto s = compute_signature("GET", "/p", "", kKey);
        EXPECT_TRUE(std::regex_match(s.nonce, uuid)) << s.nonce;
        EXPECT_TRUE(std::regex_match(s.timestamp, std::regex("^[1-9][0-9]*$")));
        // Signing again with the returned values must give the same result, which shows that the
        // reported timestamp and nonce are the ones that were signed.
        EXPECT_EQ(s.signature, compute_signature("GET", "/p", "", kKey, std::stoll(s.timestamp), s.nonce).signature);
        nonces.insert(s.nonce);
    }
    // A set drops duplicates, so a size of 50 means no nonce came twice.
    EXPECT_EQ(nonces.size(), 50u);
}

// Whether a body is sent depends on the method, whatever its letter case: GET and HEAD drop the
// one they are given.
TEST(Signing, BodyRulesByMethod) {
    struct Case {
        std::string method;
        bool has_body;
    } cases[] = {{"GET", false}, {"get", false}, {"Head", false}, {"HEAD", false},
                 {"POST", true}, {"PUT", true},  {"post", true}};
    nlohmann::json body = {{"username", "u"}, {"password", "p"}};
    for (const auto& c : cases) {
        auto parts = sign_request(c.method, "/api/v1/x", body, kKey);
        // Stops the test before the indexing below could run past the end.
        ASSERT_GE(parts.headers.size(), 3u);
        EXPECT_EQ(parts.headers[0].first, "X-Timestamp");
        EXPECT_EQ(parts.headers[1].first, "X-Nonce");
        EXPECT_EQ(parts.headers[2].first, "X-Sign");
        // Without a body the signature covers an empty string, not the JSON that was passed in and
        // dropped.
        auto sent = parts.body.value_or("");
        auto expected = compute_signature(c.method, "/api/v1/x", sent, kKey, std::stoll(parts.headers[0].second),
                                          parts.headers[1].second);
        EXPECT_EQ(parts.headers[2].second, expected.signature) << c.method;
        EXPECT_EQ(parts.body.has_value(), c.has_body) << c.method;
        if (c.has_body) {
            // Ascending member order, compact: the exact bytes that were digested.
            EXPECT_EQ(*parts.body, R"({"password":"p","username":"u"})");
            ASSERT_EQ(parts.headers.size(), 4u);
            EXPECT_EQ(parts.headers[3], (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
        } else {
            // A request without a body carries no Content-Type.
            EXPECT_EQ(parts.headers.size(), 3u) << c.method;
        }
    }
}
