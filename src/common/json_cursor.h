#pragma once
// The one strict reader of JSON text: a pull reader over one text. Records
// ask for the value they expect and skip what they do not know, so that
// duplicate keys are seen (a DOM keeps only the last) and no tree is built;
// the trees that are wanted (json_document.h) are built by it too. Nesting is
// bounded while reading, so nothing read can recurse off a thread's stack. A
// fault throws ReadError with the byte offset where it was found.

#include <cstdint>
#include <expected>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vextral::common {

struct ReadError {
    std::string message;
    std::size_t offset;
    bool too_deep = false;  // the text nests deeper than the reader takes
};

// The outermost value is level 1; by default a container at level 128 is refused.
inline constexpr int kMaxJsonCursorDepth = 127;

// A JSON number as written. Integers beyond 64 bits count as floating point.
struct JsonNumber {
    bool is_integer = false;
    bool negative = false;
    std::uint64_t magnitude = 0;  // of an integer
    std::string_view token;
};

// Which shapes of one value the strict readers take. Our own JSON (stored
// records, the interface's arguments) is exact. The drive writes the same
// value in more than one way, varying by endpoint and over time: a number as
// its digits in a string, an empty list as {} or null. Its answers are read
// with those shapes accepted too; anything else is still refused.
enum class Shapes { Exact, DriveAnswer };

class JsonCursor {
public:
    explicit JsonCursor(std::string_view text, Shapes shapes = Shapes::Exact, int max_depth = kMaxJsonCursorDepth)
        : text_(text), shapes_(shapes), max_depth_(max_depth) {}

    Shapes shapes() const { return shapes_; }

    // The first character of the next value after white space; '\0' at the end.
    char peek();
    void expect_end();

    std::string read_string();
    JsonNumber read_number();
    bool read_bool();
    void read_null();
    void skip_value();

    // Objects: begin, then next_member() until it answers false (it reads the
    // key and the colon; `key` may point into `scratch`).
    void begin_object();
    bool next_member(std::string_view& key, std::string& scratch);
    void begin_array();
    bool next_element();
    // Reads "{}" (white space allowed inside) and answers true; leaves any
    // other value unread and answers false.
    bool read_empty_object();

    [[noreturn]] void fail(std::string message) const;
    // Reads the value at the cursor and fails with "invalid type: <it>, expected <x>".
    [[noreturn]] void invalid_type(std::string_view expected);
    [[noreturn]] void invalid_value(std::string_view found, std::string_view expected) const;

    // "integer `5`", "string \"a\"", "map", ... for the value at the cursor (consumed).
    std::string describe_value();

private:
    void skip_space();
    std::string_view read_string_view(std::string& scratch);
    void read_literal(std::string_view word);

    [[noreturn]] void fail_too_deep() const;

    std::string_view text_;
    Shapes shapes_;
    int max_depth_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool first_ = false;  // the next member or element is the first of its container
};

// "{message} at line {l} column {c}".
std::string format_read_error(std::string_view text, const ReadError& error);

// The integer a text holds: an optional sign and one or more ASCII digits,
// nothing else, within [min, max]. Otherwise the reason, as the drive's
// numbers-as-text are refused everywhere: "cannot parse integer from empty
// string", "invalid digit found in string", "number too large to fit in
// target type" or "number too small to fit in target type".
[[nodiscard]] std::expected<std::int64_t, std::string_view> integer_from_text(std::string_view text, std::int64_t min,
                                                                              std::int64_t max);

}  // namespace vextral::common
