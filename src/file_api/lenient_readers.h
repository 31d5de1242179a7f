#pragma once
// Readers for fields that the drive sends sometimes as a number and sometimes
// as a string. None accepts null; an absent key takes the field's default.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "file_api/json_cursor.h"

namespace vextral::file_api {

// The integer a text holds: an optional sign and one or more ASCII digits,
// nothing else, within [min, max]. Otherwise the reason, as the drive's
// numbers-as-text are refused everywhere: "cannot parse integer from empty
// string", "invalid digit found in string", "number too large to fit in
// target type" or "number too small to fit in target type".
std::expected<std::int64_t, std::string_view> integer_from_text(std::string_view text, std::int64_t min,
                                                                std::int64_t max);

std::string text_from_unsigned_or_a_string(JsonCursor& cursor);
std::string text_from_an_integer_or_a_string(JsonCursor& cursor);
std::string text_from_integer_or_string(JsonCursor& cursor);
// Unparsable strings give 0; integers wrap to the width.
std::int32_t i32_from_string_or_integer(JsonCursor& cursor);
std::int64_t i64_from_string_or_integer(JsonCursor& cursor);
// Unparsable strings fail with the integer parser's text.
std::int64_t i64_from_integer_or_numeric_string(JsonCursor& cursor);

}  // namespace vextral::file_api
