/*
 * Reads JSON text in a forward pass and hands out values as the caller asks for them, without
 * building a tree. `pos_` is the one read position; `peek` moves it past white space, and the
 * readers move it past what they accept. A container is read by its begin call, then by
 * `next_member` or `next_element` until that returns false, with exactly one value read after each
 * true; `expect_end` closes the document. Faults are thrown as ReadError with the byte offset,
 * which `format_read_error` turns into line and column.
 */
#include "common/json_cursor.h"

#include <limits>

#include <fmt/format.h>

namespace vextral::common {
namespace {

// Writes one code point as one to four bytes: the lead byte carries the length and the top bits,
// and each further byte carries six bits. 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
// Surrogates are not checked here; the caller joins or refuses them first.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class ParseFault { None, Empty, InvalidDigit, TooLarge, TooSmall };

// An optional sign and one or more ASCII digits, nothing else, within int64.
ParseFault parse_decimal(std::string_view text, std::int64_t& out) {
    if (text.empty()) return ParseFault::Empty;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        // A sign alone is an invalid digit, not an empty text.
        if (text.empty()) return ParseFault::InvalidDigit;
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (char c : text) {
        if (c < '0' || c > '9') return ParseFault::InvalidDigit;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // The limit is tested before multiplying, since unsigned arithmetic would wrap unnoticed.
        // The loop goes on after an overflow so that a later stray character is still reported as
        // an invalid digit, which takes precedence over the size.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
        else magnitude = magnitude * 10 + digit;
    }
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative && (overflow || magnitude > max)) return ParseFault::TooLarge;
    // The negative side reaches one further than the positive one: a magnitude of
    // 9223372036854775808 is valid only with a minus sign.
    if (negative && (overflow || magnitude > max + 1)) return ParseFault::TooSmall;
    // That largest negative magnitude has no positive int64 counterpart. Taking one off, negating
    // and taking one off again keeps each step in range: 9223372036854775807 becomes
    // -9223372036854775807, then the minimum.
    out = negative ? static_cast<std::int64_t>(-static_cast<std::int64_t>(magnitude - 1) - 1)
                   : static_cast<std::int64_t>(magnitude);
    if (negative && magnitude == 0) out = 0;
    return ParseFault::None;
}

}  // namespace

std::string format_read_error(std::string_view text, const ReadError& error) {
    // An offset past the end is cut back to the text's length, which keeps the scan below in
    // bounds.
    auto offset = std::min(error.offset, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return fmt::format("{} at line {} column {}", error.message, line, offset - line_start);
}

void JsonCursor::skip_space() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++pos_;
    }
}

char JsonCursor::peek() {
    skip_space();
    // The zero character signals the end of the text, so callers can compare the result without a
    // bounds check of their own.
    return pos_ < text_.size() ? text_[pos_] : '\0';
}

void JsonCursor::expect_end() {
    // A zero byte in the text looks like the end to `peek`; the position test tells the two apart.
    if (peek() != '\0' || pos_ < text_.size()) fail("trailing characters");
}

void JsonCursor::fail(std::string message) const { throw ReadError{std::move(message), pos_}; }

void JsonCursor::fail_too_deep() const { throw ReadError{"recursion limit exceeded", pos_, true}; }

void JsonCursor::invalid_value(std::string_view found, std::string_view expected) const {
    fail(fmt::format("invalid value: {}, expected {}", found, expected));
}

// Describing the value also consumes it, so the reported offset lies behind the value, not at its
// start. If the value is itself malformed, that syntax fault is thrown instead of the type
// mismatch.
void JsonCursor::invalid_type(std::string_view expected) {
    auto found = describe_value();
    fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

// Each reader is called only when the next character suits it. That matters because those readers
// call `invalid_type` on a mismatch, which would lead straight back here.
std::string JsonCursor::describe_value() {
    switch (peek()) {
        case '"': {
            auto text = read_string();
            return fmt::format("string \"{}\"", text);
        }
        case '{':
            skip_value();
            return "map";
        case '[':
            skip_value();
            return "sequence";
        case 't':
        case 'f':
            return fmt::format("boolean `{}`", read_bool());
        case 'n':
            read_null();
            return "null";
        default: {
            auto number = read_number();
            if (number.is_integer) return fmt::format("integer `{}`", number.token);
            return fmt::format("floating point `{}`", number.token);
        }
    }
}

// Returns the string's content without its quotes. A string with no escapes comes back as a view
// into the input and leaves `scratch` alone; otherwise the decoded text is built in `scratch` and
// the view points there. The result therefore holds only until `scratch` is next changed or either
// of the two goes away.
std::string_view JsonCursor::read_string_view(std::string& scratch) {
    if (peek() != '"') invalid_type("a string");
    auto start = ++pos_;
    // Fast path: no escapes.
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == '"') {
            auto view = text_.substr(start, pos_ - start);
            ++pos_;
            return view;
        }
        if (c == '\\') break;
        if (static_cast<unsigned char>(c) < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string");
        ++pos_;
    }
    // Reached at the first backslash or at the end of the text. What was passed so far is copied
    // once, and decoding goes on from the same position.
    scratch.assign(text_.substr(start, pos_ - start));
    while (true) {
        if (pos_ >= text_.size()) fail("EOF while parsing a string");
        char c = text_[pos_++];
        if (c == '"') return scratch;
        if (static_cast<unsigned char>(c) < 0x20) {
            // Steps back so that the offset names the control character itself, as on the fast
            // path.
            --pos_;
            fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (c != '\\') {
            scratch += c;
            continue;
        }
        if (pos_ >= text_.size()) fail("EOF while parsing a string");
        char e = text_[pos_++];
        switch (e) {
            case '"': scratch += '"'; break;
            case '\\': scratch += '\\'; break;
            case '/': scratch += '/'; break;
            case 'b': scratch += '\b'; break;
            case 'f': scratch += '\f'; break;
            case 'n': scratch += '\n'; break;
            case 'r': scratch += '\r'; break;
            case 't': scratch += '\t'; break;
            case 'u': {
                auto hex4 = [&]() -> std::uint32_t {
                    // All four digits must be present before the first is read, so the loop needs
                    // no bounds check.
                    if (pos_ + 4 > text_.size()) fail("EOF while parsing a string");
                    std::uint32_t value = 0;
                    for (int i = 0; i < 4; ++i) {
                        char h = text_[pos_++];
                        value <<= 4;
                        if (h >= '0' && h <= '9') value |= static_cast<std::uint32_t>(h - '0');
                        else if (h >= 'a' && h <= 'f') value |= static_cast<std::uint32_t>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F') value |= static_cast<std::uint32_t>(h - 'A' + 10);
                        else fail("invalid escape");
                    }
                    return value;
                };
                auto code = hex4();
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (pos_ + 2 > text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
                        fail("unexpected end of hex escape");
                    }
                    pos_ += 2;
                    auto low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    fail("lone trailing surrogate in hex escape");
                }
                append_utf8(scratch, code);
                break;
            }
            default:
                --pos_;
                fail("invalid escape");
        }
    }
}

std::string JsonCursor::read_string() {
    std::string scratch;
    auto view = read_string_view(scratch);
    // Equal addresses mean the text was decoded into `scratch`, which can be returned as it is;
    // otherwise the view into the input is copied.
    if (view.data() == scratch.data()) return scratch;
    return std::string(view);
}

// Checks the JSON number grammar and keeps the digits as written in `token`, a view into the
// input. `magnitude` gathers only the digits before a point or exponent, without the sign, so it
// is the whole value only when `is_integer` is true: 1.5 leaves 1 there.
JsonNumber JsonCursor::read_number() {
    char c = peek();
    if (c == '\0') fail("EOF while parsing a value");
    if (c != '-' && !is_digit(c)) fail("expected value");
    auto start = pos_;
    JsonNumber number;
    if (c == '-') {
        number.negative = true;
        ++pos_;
        if (pos_ >= text_.size() || !is_digit(text_[pos_])) fail("invalid number");
    }
    bool overflow = false;
    if (text_[pos_] == '0') {
        ++pos_;
        // JSON forbids leading zeros, so "01" fails while "0" and "0.5" pass.
        if (pos_ < text_.size() && is_digit(text_[pos_])) fail("invalid number");
    } else {
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
            // A number too long for 64 bits is no fault. Its digits are still passed over so that
            // `token` is complete, but it no longer counts as an integer.
            if (number.magnitude > (UINT64_MAX - digit) / 10) overflow = true;
            else number.magnitude = number.magnitude * 10 + digit;
            ++pos_;
        }
    }
    number.is_integer = !overflow;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        if (pos_ >= text_.size() || !is_digit(text_[pos_])) fail("invalid number");
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        number.is_integer = false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ >= text_.size() || !is_digit(text_[pos_])) fail("invalid number");
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        // An exponent rules out an integer even when the value is whole, as in 1e3.
        number.is_integer = false;
    }
    // -0 and integers past the signed range stay integers; beyond 64 bits they do not.
    if (number.negative && number.is_integer && number.magnitude > (std::uint64_t{1} << 63)) number.is_integer = false;
    number.token = text_.substr(start, pos_ - start);
    return number;
}

void JsonCursor::read_literal(std::string_view word) {
    // Compares only the length of the word. In "truex" the cursor stops at the x, and the next
    // structural check refuses it. A text that ends early, such as "tr", gives a shorter piece and
    // fails here.
    if (text_.substr(pos_, word.size()) != word) fail("expected ident");
    pos_ += word.size();
}

bool JsonCursor::read_bool() {
    char c = peek();
    if (c == 't') {
        read_literal("true");
        return true;
    }
    if (c == 'f') {
        read_literal("false");
        return false;
    }
    invalid_type("a boolean");
}

void JsonCursor::read_null() {
    if (peek() != 'n') invalid_type("unit");
    read_literal("null");
}

void JsonCursor::begin_object() {
    if (peek() != '{') fail("expected `{`");
    // The depth rises on opening and falls when the closing bracket is read, so it counts the
    // containers open now, not those seen in total. The limit also bounds the recursion of
    // `skip_value`.
    if (++depth_ > max_depth_) fail_too_deep();
    ++pos_;
    first_ = true;
}

// Reads a key and its colon and leaves the cursor before the value. The key may point into
// `scratch`, so it must be used before the same buffer serves another read. A value left unread
// makes the next call fail, as it expects a comma or the closing brace.
bool JsonCursor::next_member(std::string_view& key, std::string& scratch) {
    char c = peek();
    if (c == '}') {
        ++pos_;
        --depth_;
        // One flag serves all levels: opening a container sets it and closing clears it, which
        // suits the parent, because the container just closed was a member of it and a comma must
        // come next.
        first_ = false;
        return false;
    }
    if (!first_) {
        if (c != ',') fail(c == '\0' ? "EOF while parsing an object" : "expected `,` or `}`");
        ++pos_;
        c = peek();
        // Checked after the comma, so {"a":1,} is refused although {} is accepted.
        if (c == '}') fail("trailing comma");
    }
    first_ = false;
    if (c == '\0') fail("EOF while parsing an object");
    if (c != '"') fail("key must be a string");
    key = read_string_view(scratch);
    if (peek() != ':') fail(peek() == '\0' ? "EOF while parsing an object" : "expected `:`");
    ++pos_;
    return true;
}

void JsonCursor::begin_array() {
    if (peek() != '[') fail("expected `[`");
    if (++depth_ > max_depth_) fail_too_deep();
    ++pos_;
    first_ = true;
}

// Works like `next_member` without a key. For [1,2] it returns true before 1, takes the comma and
// returns true before 2, then takes the bracket and returns false.
bool JsonCursor::next_element() {
    char c = peek();
    if (c == ']') {
        ++pos_;
        --depth_;
        first_ = false;
        return false;
    }
    if (!first_) {
        if (c != ',') fail(c == '\0' ? "EOF while parsing a list" : "expected `,` or `]`");
        ++pos_;
        if (peek() == ']') fail("trailing comma");
    }
    first_ = false;
    if (peek() == '\0') fail("EOF while parsing a list");
    return true;
}

// Passes over one whole value, nested ones included, with the same readers as a wanted value, so
// broken syntax in an ignored member still throws.
void JsonCursor::skip_value() {
    switch (peek()) {
        case '"': {
            std::string scratch;
            read_string_view(scratch);
            return;
        }
        case '{': {
            begin_object();
            std::string_view key;
            std::string scratch;
            while (next_member(key, scratch)) skip_value();
            return;
        }
        case '[':
            begin_array();
            while (next_element()) skip_value();
            return;
        case 't':
        case 'f':
            read_bool();
            return;
        case 'n':
            read_null();
            return;
        default:
            read_number();
    }
}

// Consumes an empty object, with or without space inside, and returns true. For an object with
// members it goes back to the brace, so the caller can still use `begin_object`. Neither `depth_`
// nor `first_` changes.
bool JsonCursor::read_empty_object() {
    if (peek() != '{') return false;
    auto at = pos_;
    ++pos_;
    if (peek() == '}') {
        ++pos_;
        return true;
    }
    pos_ = at;
    return false;
}

// Parses as int64 first and then applies the narrower range. With a range of 0 to 255, "300" is
// too large and "-1" too small, while "+7" gives 7. The error views refer to string literals, so
// they stay valid after the call.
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

}  // namespace vextral::common
