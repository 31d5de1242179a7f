#include "file_api/lenient_readers.h"

#include <limits>

#include <fmt/format.h>

namespace vextral::file_api {
namespace {

enum class ParseFault { None, Empty, InvalidDigit, TooLarge, TooSmall };

// An optional sign and one or more ASCII digits, nothing else, within int64.
ParseFault parse_decimal(std::string_view text, std::int64_t& out) {
    if (text.empty()) return ParseFault::Empty;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        if (text.empty()) return ParseFault::InvalidDigit;
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (char c : text) {
        if (c < '0' || c > '9') return ParseFault::InvalidDigit;
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
        else magnitude = magnitude * 10 + digit;
    }
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative && (overflow || magnitude > max)) return ParseFault::TooLarge;
    if (negative && (overflow || magnitude > max + 1)) return ParseFault::TooSmall;
    out = negative ? static_cast<std::int64_t>(-static_cast<std::int64_t>(magnitude - 1) - 1)
                   : static_cast<std::int64_t>(magnitude);
    if (negative && magnitude == 0) out = 0;
    return ParseFault::None;
}

bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// The integer's value as a wrapped int64 (an unsigned value above 2^63-1 goes negative).
std::int64_t wrapped(const JsonNumber& number) {
    if (number.negative) return static_cast<std::int64_t>(~number.magnitude + 1);
    return static_cast<std::int64_t>(number.magnitude);
}

[[noreturn]] void fail_type(JsonCursor& cursor, std::string_view found_prefix, std::string_view token,
                            std::string_view expected) {
    cursor.fail(fmt::format("invalid type: {} `{}`, expected {}", found_prefix, token, expected));
}

// Steps 1 to 5 of every text reader; `allow_negative` is the integer rule.
std::string read_text_or_integer(JsonCursor& cursor, bool allow_negative, std::string_view expected) {
    char c = cursor.peek();
    if (c == '\0') cursor.fail("EOF while parsing a value");
    if (c == '"') return cursor.read_string();
    if (!starts_number(c)) {
        if (c == '[' || c == '{' || c == 't' || c == 'f' || c == 'n') cursor.invalid_type(expected);
        cursor.fail("expected value");
    }
    auto number = cursor.read_number();
    if (!number.is_integer) fail_type(cursor, "floating point", number.token, expected);
    if (number.negative && !allow_negative && number.magnitude != 0) fail_type(cursor, "integer", number.token, expected);
    return std::string(number.token == "-0" ? "0" : number.token);
}

template <typename Int>
Int read_number_or_string(JsonCursor& cursor, std::string_view expected, bool strict_string) {
    char c = cursor.peek();
    if (c == '\0') cursor.fail("EOF while parsing a value");
    if (c == '"') {
        auto value = integer_from_text(cursor.read_string(), std::numeric_limits<Int>::min(),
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
    return static_cast<Int>(static_cast<std::make_unsigned_t<Int>>(static_cast<std::uint64_t>(wrapped(number))));
}

}  // namespace

std::expected<std::int64_t, std::string_view> integer_from_text(std::string_view text, std::int64_t min,
                                                                std::int64_t max) {
    std::int64_t value = 0;
    auto fault = parse_decimal(text, value);
    if (fault == ParseFault::None && (value < min || value > max)) {
        fault = value < 0 ? ParseFault::TooSmall : ParseFault::TooLarge;
    }
    switch (fault) {
        case ParseFault::None: return value;
        case ParseFault::Empty: return std::unexpected("cannot parse integer from empty string");
        case ParseFault::InvalidDigit: return std::unexpected("invalid digit found in string");
        case ParseFault::TooLarge: return std::unexpected("number too large to fit in target type");
        case ParseFault::TooSmall: break;
    }
    return std::unexpected("number too small to fit in target type");
}

std::string text_from_unsigned_or_a_string(JsonCursor& cursor) {
    return read_text_or_integer(cursor, false, "an integer or a string");
}

std::string text_from_an_integer_or_a_string(JsonCursor& cursor) {
    return read_text_or_integer(cursor, true, "an integer or a string");
}

std::string text_from_integer_or_string(JsonCursor& cursor) {
    return read_text_or_integer(cursor, true, "integer or string");
}

std::int32_t i32_from_string_or_integer(JsonCursor& cursor) {
    return read_number_or_string<std::int32_t>(cursor, "string or integer", false);
}

std::int64_t i64_from_string_or_integer(JsonCursor& cursor) {
    return read_number_or_string<std::int64_t>(cursor, "string or integer", false);
}

std::int64_t i64_from_integer_or_numeric_string(JsonCursor& cursor) {
    return read_number_or_string<std::int64_t>(cursor, "an integer or a string containing an integer", true);
}

}  // namespace vextral::file_api
