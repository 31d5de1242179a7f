/*
 * Reads one JSON value whose type varies between number and string, and returns it in the type
 * that the record's member has. Two shared helpers do most of the work, one giving text and one
 * giving integers; the public functions fix the sign rule, the width, the strictness and the
 * wording of the error. Each reader peeks at the first character to choose a branch, then consumes
 * the value through the cursor. Failures leave through cursor.fail or cursor.invalid_type, which
 * do not return.
 */
#include "file_api/lenient_readers.h"

#include <limits>

#include <fmt/format.h>

namespace vextral::file_api {
namespace {

// JSON numbers begin with a minus or a digit only, so "+5" and ".5" are not taken as numbers.
bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// The integer's value as a wrapped int64 (an unsigned value above 2^63-1 goes negative).
std::int64_t wrapped(const common::JsonNumber& number) {
    // Negates in unsigned arithmetic, where wrapping is defined: 5 becomes 2^64-5, which casts to
    // -5. A magnitude of 2^63 gives the lowest int64 without signed overflow.
    if (number.negative) return static_cast<std::int64_t>(~number.magnitude + 1);
    return static_cast<std::int64_t>(number.magnitude);
}

[[noreturn]] void fail_type(common::JsonCursor& cursor, std::string_view found_prefix, std::string_view token,
                            std::string_view expected) {
    cursor.fail(fmt::format("invalid type: {} `{}`, expected {}", found_prefix, token, expected));
}

// Steps 1 to 5 of every text reader; `allow_negative` is the integer rule.
std::string read_text_or_integer(common::JsonCursor& cursor, bool allow_negative, std::string_view expected) {
    char c = cursor.peek();
    if (c == '\0') cursor.fail("EOF while parsing a value");
    if (c == '"') return cursor.read_string();
    if (!starts_number(c)) {
        // These characters can open another kind of JSON value, so the error names the value
        // found; any other character cannot start a value.
        if (c == '[' || c == '{' || c == 't' || c == 'f' || c == 'n') cursor.invalid_type(expected);
        cursor.fail("expected value");
    }
    auto number = cursor.read_number();
    if (!number.is_integer) fail_type(cursor, "floating point", number.token, expected);
    // The magnitude test lets -0 through even where negatives are refused. Quoted text has already
    // returned, so the sign rule covers bare numbers only.
    if (number.negative && !allow_negative && number.magnitude != 0) fail_type(cursor, "integer", number.token, expected);
    return std::string(number.token == "-0" ? "0" : number.token);
}

template <typename Int>
Int read_number_or_string(common::JsonCursor& cursor, std::string_view expected, bool strict_string) {
    char c = cursor.peek();
    if (c == '\0') cursor.fail("EOF while parsing a value");
    if (c == '"') {
        // The text is parsed against the limits of Int, so the cast below loses nothing.
        auto value = common::integer_from_text(cursor.read_string(), std::numeric_limits<Int>::min(),
                                       std::numeric_limits<Int>::max());
        if (value) return static_cast<Int>(*value);
        if (!strict_string) return 0;
        cursor.fail(std::string(value.error()));
    }
    if (!starts_number(c)) {
        if (c == '[' || c == '{' || c == 't' || c == 'f' || c == 'n') cursor.invalid_type(expected);
        cursor.fail("expected value");
    }
    auto number = cursor.read_number();
    if (!number.is_integer) fail_type(cursor, "floating point", number.token, expected);
    // Going through the unsigned type keeps the low bits: for int32, 4294967297 becomes 1 and
    // 3000000000 becomes -1294967296.
    return static_cast<Int>(static_cast<std::make_unsigned_t<Int>>(static_cast<std::uint64_t>(wrapped(number))));
}

}  // namespace

std::string text_from_unsigned_or_a_string(common::JsonCursor& cursor) {
    return read_text_or_integer(cursor, false, "an integer or a string");
}

std::string text_from_an_integer_or_a_string(common::JsonCursor& cursor) {
    return read_text_or_integer(cursor, true, "an integer or a string");
}

std::string text_from_integer_or_string(common::JsonCursor& cursor) {
    return read_text_or_integer(cursor, true, "integer or string");
}

std::int32_t i32_from_string_or_integer(common::JsonCursor& cursor) {
    return read_number_or_string<std::int32_t>(cursor, "string or integer", false);
}

std::int64_t i64_from_string_or_integer(common::JsonCursor& cursor) {
    return read_number_or_string<std::int64_t>(cursor, "string or integer", false);
}

std::int64_t i64_from_integer_or_numeric_string(common::JsonCursor& cursor) {
    return read_number_or_string<std::int64_t>(cursor, "an integer or a string containing an integer", true);
}

std::int64_t task_id_from_integer_or_text(common::JsonCursor& cursor) {
    // peek leaves the value unread, so the other reader can still take it whole.
    if (cursor.peek() != '"') return i64_from_integer_or_numeric_string(cursor);
    auto text = cursor.read_string();
    if (text.empty()) return 0;
    auto value = common::integer_from_text(text, std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max());
    if (!value) cursor.fail(std::string(value.error()));
    return *value;
}

// Each path returns a value, so none in the member can only mean that the key was not read.
std::optional<bool> flag_one_or_true(common::JsonCursor& cursor) {
    const char first = cursor.peek();
    if (first == 't' || first == 'f') return cursor.read_bool();
    // An exact comparison: "01" and "true" both give false.
    if (first == '"') return cursor.read_string() == "1";
    if (!starts_number(first)) {
        cursor.skip_value();
        return false;
    }
    auto number = cursor.read_number();
    return number.is_integer && !number.negative && number.magnitude == 1;
}

}  // namespace vextral::file_api
