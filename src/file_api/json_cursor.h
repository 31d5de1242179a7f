#pragma once
// A pull reader over one JSON text, for the strict record readers: records ask
// for the value they expect and skip what they do not know, so that duplicate
// keys are seen (a DOM keeps only the last) and no tree is built. A fault
// throws ReadError with the byte offset where it was found.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vextral::file_api {

struct ReadError {
    std::string message;
    std::size_t offset;
};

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
    explicit JsonCursor(std::string_view text, Shapes shapes = Shapes::Exact) : text_(text), shapes_(shapes) {}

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

    std::string_view text_;
    Shapes shapes_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool first_ = false;  // the next member or element is the first of its container
};

// "{message} at line {l} column {c}".
std::string format_read_error(std::string_view text, const ReadError& error);

// Whether the top-level object of `text` has the member `key`. Answers that
// already read strictly use it to tell a missing list from an empty one.
bool has_top_level_member(std::string_view text, std::string_view key);

// Whether the top-level member `key` of `text` is 1 (or "1") or true. Read leniently,
// for a hint the strict readers do not need (a listing's `has_more`): any
// other value, or none, answers false.
bool top_level_flag(std::string_view text, std::string_view key);

}  // namespace vextral::file_api
