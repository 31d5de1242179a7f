/*
 * Feeds single raw JSON tokens to the lenient reader functions and compares the outcome with a
 * table of expected values or failure texts. Each table goes through check, which calls run for
 * every row; run gives the reader a fresh cursor and turns a ReadError into a Fails value, so both
 * outcomes can be compared as data. The last part goes one level up: it defines a small record
 * with a has_more hint and reads whole answers with parse_drive_answer to see which spellings
 * switch the hint on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "file_api/lenient_readers.h"
#include "common/json_record.h"

using namespace vextral::file_api;

namespace {

// Either the value read or a fragment of the failure text.
using Outcome = std::variant<std::int64_t, std::string>;
// A type of its own keeps the variant usable when T is std::string: with two string alternatives,
// std::get and std::holds_alternative by type would not compile.
struct Fails {
    std::string fragment;
};

// Takes the reader as a plain function pointer, so the same code serves the i32, i64 and text
// readers. Exceptions other than ReadError are not caught and fail the test.
template <typename T>
std::variant<T, Fails> run(T (*reader)(vextral::common::JsonCursor&), const std::string& token) {
    vextral::common::JsonCursor cursor(token);
    try {
        auto value = reader(cursor);
        // Inside the try on purpose: text left over after the value counts as a failure, so a
        // reader that stops halfway through a token cannot pass.
        cursor.expect_end();
        return value;
    } catch (const vextral::common::ReadError& error) {
        return Fails{error.message};
    }
}

// Stops at the first row whose outcome is of the wrong kind, while rows with a merely wrong value
// or text are reported and the loop goes on.
template <typename T>
void check(T (*reader)(vextral::common::JsonCursor&), const char* name,
           const std::vector<std::pair<std::string, std::variant<T, Fails>>>& rows) {
    for (const auto& [token, expected] : rows) {
        auto got = run(reader, token);
        if (std::holds_alternative<Fails>(expected)) {
            ASSERT_TRUE(std::holds_alternative<Fails>(got)) << name << " " << token;
            // The expected text need only occur somewhere in the message, so "boolean" is enough
            // to match a longer sentence.
            EXPECT_NE(std::get<Fails>(got).fragment.find(std::get<Fails>(expected).fragment), std::string::npos)
                << name << " " << token << " -> " << std::get<Fails>(got).fragment;
        } else {
            // The streamed message is evaluated only when the assertion fails, and got then holds
            // a Fails; on success the same std::get would throw.
            ASSERT_TRUE(std::holds_alternative<T>(got))
                << name << " " << token << " -> " << std::get<Fails>(got).fragment;
            EXPECT_EQ(std::get<T>(got), std::get<T>(expected)) << name << " " << token;
        }
    }
}

TEST(LenientReaders, NumberReadersOverRawTokens) {
    using I32 = std::variant<std::int32_t, Fails>;
    // Text that is no valid i32, such as "abc", "1.5" or " 1", quietly becomes 0, but a bare 1.5
    // is an error. Bare integers are cut to 32 bits: 4294967297 is 2^32 + 1 and reads as 1.
    check<std::int32_t>(&i32_from_string_or_integer, "i32",
                        {{R"("12")", I32{12}},
                         {R"("+7")", I32{7}},
                         {R"("-3")", I32{-3}},
                         {R"("")", I32{0}},
                         {R"("1.5")", I32{0}},
                         {R"("abc")", I32{0}},
                         {R"(" 1")", I32{0}},
                         {"4294967297", I32{1}},
                         {"-1", I32{-1}},
                         {"1.5", I32{Fails{"invalid type: floating point `1.5`, expected string or integer"}}},
                         {"null", I32{Fails{"invalid type: null, expected string or integer"}}},
                         {"true", I32{Fails{"boolean"}}},
                         {"[]", I32{Fails{"sequence"}}},
                         {"{}", I32{Fails{"map"}}}});
    using I64 = std::variant<std::int64_t, Fails>;
    // Out of range depends on the quotes. As text, 2^63 becomes 0; bare, it wraps to the smallest
    // i64, and 2^64 - 1 wraps to -1. One more, 2^64, no longer fits an unsigned 64-bit integer and
    // is refused as floating point.
    check<std::int64_t>(&i64_from_string_or_integer, "i64",
                        {{R"("")", I64{0}},
                         {R"("9223372036854775808")", I64{0}},
                         {"18446744073709551615", I64{-1}},
                         {"9223372036854775808", I64{std::numeric_limits<std::int64_t>::min()}},
                         {"-5", I64{-5}},
                         {"18446744073709551616", I64{Fails{"floating point"}}},
                         {"null", I64{Fails{"invalid type: null"}}}});
    // The strict counterpart: bare integers still wrap, but bad text is refused instead of
    // becoming 0, with separate reasons for malformed, too large and too small.
    check<std::int64_t>(&i64_from_integer_or_numeric_string, "numeric",
                        {{R"("100")", I64{100}},
                         {R"("+7")", I64{7}},
                         {"100", I64{100}},
                         {"18446744073709551615", I64{-1}},
                         {R"("")", I64{Fails{"cannot parse integer from empty string"}}},
                         {R"("-")", I64{Fails{"invalid digit found in string"}}},
                         {R"("abc")", I64{Fails{"invalid digit found in string"}}},
                         {R"("9223372036854775808")", I64{Fails{"number too large to fit in target type"}}},
                         {R"("-9223372036854775809")", I64{Fails{"number too small to fit in target type"}}},
                         {"1.5", I64{Fails{"expected an integer or a string containing an integer"}}},
                         {"null", I64{Fails{"invalid type: null"}}}});
}

TEST(LenientReaders, TextReadersOverRawTokens) {
    using Text = std::variant<std::string, Fails>;
    // The largest unsigned 64-bit value keeps all its digits as text instead of turning into -1 as
    // in the i64 readers. A negative number is refused by this reader and accepted by the two
    // below.
    check<std::string>(&text_from_unsigned_or_a_string, "unsigned",
                       {{"5", Text{"5"}},
                        {R"("abc")", Text{"abc"}},
                        {"18446744073709551615", Text{"18446744073709551615"}},
                        {"-5", Text{Fails{"invalid type: integer `-5`, expected an integer or a string"}}},
                        {"1.5", Text{Fails{"floating point"}}},
                        {"null", Text{Fails{"expected an integer or a string"}}}});
    check<std::string>(&text_from_an_integer_or_a_string, "integer",
                       {{"-5", Text{"-5"}}, {"123", Text{"123"}}, {"[]", Text{Fails{"sequence"}}}});
    // Strings come out decoded, so the escaped quote is a plain one in the result. +1 is refused
    // because JSON numbers have no plus sign, although the number readers accept "+7" inside a
    // string.
    check<std::string>(&text_from_integer_or_string, "integer_or_string",
                       {{"-5", Text{"-5"}},
                        {R"("x\"y")", Text{"x\"y"}},
                        {"{}", Text{Fails{"invalid type: map, expected integer or string"}}},
                        {"", Text{Fails{"EOF"}}},
                        {"+1", Text{Fails{"expected value"}}}});
}

// A listing's hint as the listing records read it: besides it, only errno.
struct ListingHint {
    std::int32_t errno_code = 0;
    // Optional, so that an absent hint can be told from one that says no; hint_of folds the two
    // together.
    std::optional<bool> has_more;
};

}  // namespace

namespace vextral::common {
// A specialization has to sit in the template's own namespace and come before the first parse of
// the record, which is why the anonymous namespace is closed and opened again around it.
template <>
struct RecordTraits<ListingHint> {
    using R = ListingHint;
    static constexpr std::string_view name = "ListingHint";
    static constexpr auto fields = std::make_tuple(field("errno", &R::errno_code));
    // Listed apart from the fields and given flag_one_or_true as its reader, which decides what
    // counts as a yes.
    static constexpr auto hints =
        std::make_tuple(field("has_more", &R::has_more, Presence::Default, &file_api::flag_one_or_true));
};
}  // namespace vextral::common

namespace {
// A text that cannot be read at all also gives false, so the truncated case below needs no
// expectation of its own kind.
bool hint_of(std::string_view text) {
    auto read = vextral::common::parse_drive_answer<ListingHint>(text);
    return read && read->has_more.value_or(false);
}
}  // namespace

TEST(LenientReaders, TheMoreHintIsOnlyOneOrTrue) {
    // The number must be the integer 1: both 1.0 and -1 give false. A has_more inside a list entry
    // does not count for the answer around it.
    const std::pair<std::string, bool> cases[] = {
        {R"({"errno":0,"has_more":1})", true},
        {R"({"has_more":true,"list":[]})", true},
        {R"({"has_more":0})", false},
        {R"({"has_more":false})", false},
        {R"({"has_more":"1"})", true},  // the drive writes numbers as text too
        {R"({"has_more":"0"})", false},
        {R"({"has_more":"yes"})", false},
        {R"({"has_more":1.0})", false},
        {R"({"has_more":-1})", false},
        {R"({"has_more":null})", false},
        {R"({"list":[{"has_more":1}]})", false},  // not at the top level
        {R"({"errno":0})", false},
        {R"([1])", false},
        {R"({"has_more":)", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(hint_of(text), expected) << text;
}
