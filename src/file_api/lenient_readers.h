#pragma once
// Readers for fields that the drive sends sometimes as a number and sometimes
// as a string. None accepts null; an absent key takes the field's default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_cursor.h"

namespace vextral::file_api {

std::string text_from_unsigned_or_a_string(common::JsonCursor& cursor);
std::string text_from_an_integer_or_a_string(common::JsonCursor& cursor);
std::string text_from_integer_or_string(common::JsonCursor& cursor);
// Unparsable strings give 0; integers wrap to the width.
std::int32_t i32_from_string_or_integer(common::JsonCursor& cursor);
std::int64_t i64_from_string_or_integer(common::JsonCursor& cursor);
// Unparsable strings fail with the integer parser's text.
std::int64_t i64_from_integer_or_numeric_string(common::JsonCursor& cursor);
// A drive task's id: as above, except that the empty string is 0, the drive's
// way of saying that there is no task to follow.
std::int64_t task_id_from_integer_or_text(common::JsonCursor& cursor);

// A hint the listings do not depend on (`has_more`): true only for 1, "1"
// (the drive writes numbers as text too) or true; any other value is read
// and answers false, never a refusal of the answer.
std::optional<bool> flag_one_or_true(common::JsonCursor& cursor);

}  // namespace vextral::file_api
