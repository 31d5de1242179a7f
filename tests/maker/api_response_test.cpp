/*
 * Feeds literal JSON texts to the response reader and the record decoders and checks what is
 * accepted, refused and read out. The envelope is tested first by itself, then through the typed
 * reader, which hands the data member to a decoder passed in by the caller, and last the decoders
 * run directly on parsed JSON. An absent result means the text or record could not be used,
 * whereas a present result with empty data means a readable answer that carried none.
 */
#include <gtest/gtest.h>

#include "maker/api_response.h"
#include "maker/maker_records.h"

using namespace vextral::maker;

namespace {
// NoData covers both a missing data member and an explicit null; the reader reports the two alike.
enum class Outcome { Unreadable, NoData, Data };
}

// A non-zero code is still a readable envelope, so code 7 yields a value. The integer rows sit on
// the edge of a 32-bit int: -2147483648 is read, 2147483648 is one too many. Duplicate keys are
// refused even inside data, and so is text after the closing brace, though surrounding whitespace
// is fine.
TEST(ApiResponse, EnvelopeTable) {
    struct Case {
        std::string body;
        Outcome outcome;
        // Unreadable rows leave code and message at their defaults, since the loop never compares
        // them.
        int code = 0;
        std::string message;
    } cases[] = {
        {R"({"code":0,"message":"ok","data":{"a":1}})", Outcome::Data, 0, "ok"},
        {R"({"code":0,"message":"ok"})", Outcome::NoData, 0, "ok"},
        {R"({"code":0,"message":"ok","data":null})", Outcome::NoData, 0, "ok"},
        {R"({"code":7,"message":""})", Outcome::NoData, 7, ""},
        {R"({"code":-2147483648,"message":"m"})", Outcome::NoData, -2147483648, "m"},
        {R"({"request_id":"x","code":0,"message":"ok","data":[1]})", Outcome::Data, 0, "ok"},
        {" \t\r\n{\"code\":0,\"message\":\"ok\"} \r\n\t", Outcome::NoData, 0, "ok"},
        {R"({"code":0})", Outcome::Unreadable},
        {R"({"code":0,"message":null})", Outcome::Unreadable},
        {R"({"code":"0","message":"ok"})", Outcome::Unreadable},
        {R"({"code":1.0,"message":"ok"})", Outcome::Unreadable},
        {R"({"code":2147483648,"message":"ok"})", Outcome::Unreadable},
        {R"({"code":0,"code":0,"message":"ok"})", Outcome::Unreadable},
        {R"({"code":0,"message":"ok","data":{"a":1,"a":2}})", Outcome::Unreadable},
        {R"({"code":0,"message":"ok"} x)", Outcome::Unreadable},
        {R"({"code":0,"message":"ok"}{})", Outcome::Unreadable},
        {R"([0,"ok"])", Outcome::Unreadable},
        {"<html><body>502 Bad Gateway</body></html>", Outcome::Unreadable},
        {"", Outcome::Unreadable},
        {"{\"code\":0,\"message\":\"\xff\"}", Outcome::Unreadable},
    };
    for (const auto& c : cases) {
        auto response = read_api_response(c.body);
        SCOPED_TRACE(c.body);
        if (c.outcome == Outcome::Unreadable) {
            EXPECT_FALSE(response.has_value());
            continue;
        }
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->code, c.code);
        EXPECT_EQ(response->message, c.message);
        EXPECT_EQ(response->data.has_value(), c.outcome == Outcome::Data);
    }
}

// Data that is present but does not decode makes the whole response unreadable, not one with empty
// data. Unknown members are tolerated. 4294967296 is 2^32, one above the largest unsigned 32-bit
// difficulty.
TEST(ApiResponse, TypedDataMustDecode) {
    struct Case {
        std::string data;
        bool readable;
    } cases[] = {
        {R"({"challenge_id":"c","nonce":"n","difficulty":20})", true},
        {R"({"challenge_id":"c","nonce":"n","difficulty":20,"extra":true})", true},
        {R"({"challenge_id":"c","nonce":"n","difficulty":-1})", false},
        {R"({"challenge_id":"c","nonce":"n","difficulty":1.5})", false},
        {R"({"challenge_id":"c","nonce":"n","difficulty":4294967296})", false},
        {R"({"challenge_id":"c","nonce":"n"})", false},
        {R"({"challenge_id":1,"nonce":"n","difficulty":2})", false},
    };
    for (const auto& c : cases) {
        auto body = R"({"code":0,"message":"ok","data":)" + c.data + "}";
        auto response = read_api_response_as<PowChallenge>(body, decode_pow_challenge);
        EXPECT_EQ(response.has_value(), c.readable) << c.data;
    }
    // Null data skips that rule: the response is readable and its data stays empty.
    auto none = read_api_response_as<PowChallenge>(R"({"code":0,"message":"ok","data":null})", decode_pow_challenge);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->data.has_value());
}

TEST(ApiResponse, RecordDecoders) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; a detour through floating point
    // would give ...992 and fail the comparison below.
    auto grant = nlohmann::ordered_json::parse(
        R"({"user_info":{"user_id":9007199254740993,"username":"u","email":"e","x":1},
            "access_token":"a","refresh_token":"r","token_type":"bearer","more":0})");
    auto decoded = decode_session_grant(grant);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->user_info.user_id, 9007199254740993);
    grant.erase("token_type");
    EXPECT_FALSE(decode_session_grant(grant).has_value());

    EXPECT_FALSE(decode_token_pair(nlohmann::ordered_json::parse(R"({"access_token":"a","refresh_token":"r"})")));
    EXPECT_FALSE(decode_user_info(nlohmann::ordered_json::parse(R"({"user_id":"1","username":"u","email":"e"})")));

    // The same record may come as an object or as an array of its values in member order. Both
    // must decode to equal records, and writing one out gives the object form with members in this
    // fixed order.
    auto object = decode_disclaimer_info(nlohmann::ordered_json::parse(
        R"({"id":3,"type":"terms","title":"T","content":"## a","version":2})"));
    auto array = decode_disclaimer_info(nlohmann::ordered_json::parse(R"([3,"terms","T","## a",2])"));
    ASSERT_TRUE(object && array);
    EXPECT_EQ(to_json(*object), to_json(*array));
    EXPECT_EQ(to_json(*object).dump(), R"({"id":3,"type":"terms","title":"T","content":"## a","version":2})");
    // Empty content is not tested alone here: version is missing too.
    EXPECT_FALSE(decode_disclaimer_info(nlohmann::ordered_json::parse(R"({"id":3,"type":"terms","title":"T","content":""})")));
}
