/*
 * Checks two JSON readers that differ over repeated keys: parse_json_document keeps the last value
 * and remembers the repeat, while parse_json_refusing_repeats rejects the text. That memory
 * belongs to the objects inside a living document, so the tests hold the document and pass
 * key_repeated a reference into it. Both readers refuse text nested more than 256 levels deep.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_document.h"

using vextral::common::JsonDocument;
using vextral::common::JsonParseError;
using vextral::common::key_repeated;
using vextral::common::parse_json_document;

namespace {

// Builds that many arrays inside one another, the innermost empty: nested(2) is "[[]]".
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonDocument, NestingBeyondTheLimitIsRefusedWhileReading) {
    // An object counts as a level like an array. One object around 255 arrays makes 256 levels and
    // is read; around 256 arrays it makes 257 and is refused.
    struct Case {
        std::string text;
        bool read;
    } cases[] = {
        {nested(256), true},
        {nested(257), false},
        {nested(100'000), false},
        {"{\"a\":" + nested(255) + "}", true},
        {"{\"a\":" + nested(256) + "}", false},
        {std::string(100'000, '['), false},  // never closed: still refused as too deep
    };
    for (const auto& c : cases) {
        auto document = parse_json_document(c.text);
        EXPECT_EQ(document.has_value(), c.read) << c.text.size();
        if (!document) {
            EXPECT_EQ(document.error().kind, JsonParseError::Kind::TooDeep);
            EXPECT_EQ(document.error().message, "参数嵌套超过 256 层");
        }
    }
}

TEST(JsonDocument, TextThatIsNoJsonIsToldApartFromTooDeep) {
    // Empty text, bare words, text after a finished value, a byte that is not UTF-8 and a trailing
    // comma all give the same kind of error.
    for (std::string text : {"", "not json", "{\"a\":1} x", "{\"a\":\"\xff\"}", "[1,]"}) {
        auto document = parse_json_document(text);
        ASSERT_FALSE(document) << text;
        EXPECT_EQ(document.error().kind, JsonParseError::Kind::NotJson) << text;
    }
}

TEST(JsonDocument, ValuesReadAsTheLenientParserReadsThem) {
    // The last number is 2^64 - 1, the largest unsigned 64-bit value. It would change if the
    // reader passed it through a signed integer or a double.
    const std::string text = R"({"a":[1,-2,3.5,"x",true,null,{"b":{}}],"c":18446744073709551615})";
    auto document = parse_json_document(text);
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)->value(), nlohmann::json::parse(text));
}

TEST(JsonDocument, RepeatedKeysAreRememberedPerObjectAndTheLastValueIsKept) {
    auto document = parse_json_document(
        R"({"days":"x","days":1,"rules":[{"pattern":"a","rule_type":"regex"},{"pattern":"a","pattern":"b"}],
            "options":{"recursive":true}})");
    ASSERT_TRUE(document);
    // This has to be a reference: repeats are looked up for the document's own objects, as the
    // copy further down shows.
    const auto& value = (*document)->value();
    EXPECT_EQ(value["days"], 1);
    EXPECT_TRUE(key_repeated(value, "days"));
    EXPECT_FALSE(key_repeated(value, "rules"));
    // Both rules have a "pattern" key, but only the second object has it twice. A record kept by
    // key name alone would mark the first one too.
    EXPECT_FALSE(key_repeated(value["rules"][0], "pattern"));
    EXPECT_TRUE(key_repeated(value["rules"][1], "pattern"));
    EXPECT_EQ(value["rules"][1]["pattern"], "b");
    EXPECT_FALSE(key_repeated(value["options"], "recursive"));
    // A copy is a value of the program's own, not of the text.
    auto copy = value;
    EXPECT_FALSE(key_repeated(copy, "days"));
}

TEST(JsonDocument, WhatARepeatedKeyReplacedTakesItsOwnRepeatsAlong) {
    // The first "a" is dropped with its inner repeat; the second "a" must not inherit it.
    auto document = parse_json_document(R"({"a":{"x":1,"x":2},"a":{"x":3}})");
    ASSERT_TRUE(document);
    const auto& value = (*document)->value();
    EXPECT_TRUE(key_repeated(value, "a"));
    EXPECT_FALSE(key_repeated(value["a"], "x"));
}

TEST(JsonDocument, RepeatsAreForgottenWithTheirDocument) {
    const nlohmann::json* object = nullptr;
    nlohmann::json kept;
    {
        auto document = parse_json_document(R"({"k":1,"k":2})");
        ASSERT_TRUE(document);
        // The pointer leads into the document and is used only inside this block; afterwards it
        // would dangle.
        object = &(*document)->value();
        EXPECT_TRUE(key_repeated(*object, "k"));
    }
    // An object built later, wherever it lands, has nothing repeated.
    for (int i = 0; i < 100; ++i) kept = nlohmann::json{{"k", i}};
    EXPECT_FALSE(key_repeated(kept, "k"));
    // A document can also be built from a finished value. There was no text to read, so nothing
    // counts as repeated.
    EXPECT_FALSE(key_repeated(JsonDocument(nlohmann::json{{"k", 1}}).value(), "k"));
}

}  // namespace

// The maker service's answers are passed on as sent: members stay in order,
// and what a lenient reader would let through is refused.
TEST(JsonRefusingRepeats, KeepsOrderAndRefusesWhatIsAmbiguous) {
    using vextral::common::parse_json_refusing_repeats;
    // "z" stands before "a" on purpose: a reader that sorted its keys would write "a" first and
    // fail the comparison.
    auto kept = parse_json_refusing_repeats(R"({"z":1,"a":{"y":[true,null,"x"],"b":-2.5}})");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->dump(), R"({"z":1,"a":{"y":[true,null,"x"],"b":-2.5}})");
    // Repeats are tried at the top, in a nested object and inside an array. 1e400 is valid JSON
    // grammar but too large for a double, and is refused too.
    for (const std::string& text : std::vector<std::string>{R"({"a":1,"a":1})", R"({"a":{"b":1,"b":2}})", R"([{"k":0},{"k":1,"k":1}])", "{} x",
                             "{\"a\":\"\xff\"}", "", "[1,]", "1e400", nested(257)}) {
        EXPECT_FALSE(parse_json_refusing_repeats(text)) << text;
    }
    EXPECT_TRUE(parse_json_refusing_repeats(R"([{"k":0},{"k":1}])"));
}
