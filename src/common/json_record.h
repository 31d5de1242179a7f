#pragma once
// The strict reading rules shared by every record read from JSON: the drive's
// answers, the stored records, the interface's arguments. A record type names
// its fields once (key, member, presence, optional lenient reader); from that
// it is read from a JSON object or, by position, from a JSON array, written to
// the interface as ordered JSON, and written in its debug text form.
//   - unknown keys are skipped; a known key twice fails ("duplicate field `x`");
//   - an absent required field fails ("missing field `x`"), others default;
//   - numbers are JSON integers in the field's range, texts JSON strings, lists
//     arrays; null only where a field is optional.
// A drive answer (parse_drive_answer) is read by the same rules with the other
// shapes the drive writes the same value in: a number as a string of its
// digits (still in range, still refused with its reason when it holds anything
// else), and an empty list as {} or null.

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "common/json_cursor.h"

namespace vextral::common {

enum class Presence {
    Required,
    Default,   // absent (or missing at the end of the array form) takes the default
    Optional,  // absent in an object gives none; the array form must still hold it
};

template <typename R, typename M>
struct Field {
    std::string_view key;
    M R::*member;
    Presence presence = Presence::Default;
    M (*read)(JsonCursor&) = nullptr;  // a lenient reader in place of the strict one
    std::string_view alias = {};       // a second key feeding the same field
    bool omit_when_none = false;       // left out of written JSON when none
    bool R::*present = nullptr;        // told whether the key was there, as the record is read
    bool R::*as_object = nullptr;      // told whether the value came as an object ({} for an empty list)
};

template <typename R, typename M>
constexpr Field<R, M> field(std::string_view key, M R::*member, Presence presence = Presence::Default,
                            M (*read)(JsonCursor&) = nullptr) {
    return {key, member, presence, read};
}

// The field `f`, telling `flag` whether its key was there: an answer without
// a list must not be taken for an empty one, and a hint that was not given
// for a hint that says no.
template <typename R, typename M>
constexpr Field<R, M> reporting_presence(Field<R, M> f, bool R::*flag) {
    f.present = flag;
    return f;
}

// The list field `f`, telling `flag` whether it came as {} in place of an
// array: where an empty list in that form is no answer a caller may act on.
template <typename R, typename M>
constexpr Field<R, M> reporting_object_form(Field<R, M> f, bool R::*flag) {
    f.as_object = flag;
    return f;
}

// A field left out of written JSON when it holds none.
template <typename R, typename M>
constexpr Field<R, std::optional<M>> omitted_when_none(std::string_view key, std::optional<M> R::*member) {
    return {key, member, Presence::Default, nullptr, {}, true};
}

// Each record specialises this with `name` and `fields` (a tuple of Field),
// and may add `hints`: fields read leniently by key alone, for what the drive
// says in passing. A hint is never required, takes no place in the array
// form, is not written, and is never a reason to refuse the answer; a key
// given twice keeps its first value.
template <typename R>
struct RecordTraits;

template <typename T, typename = void>
struct is_record : std::false_type {};
template <typename T>
struct is_record<T, std::void_t<decltype(RecordTraits<T>::name)>> : std::true_type {};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};

// -- strict value readers --

template <typename T>
T read_value(JsonCursor& cursor);

template <typename Int>
Int read_integer(JsonCursor& cursor, std::string_view name) {
    char c = cursor.peek();
    if (c == '"' && cursor.shapes() == Shapes::DriveAnswer) {
        auto value = integer_from_text(cursor.read_string(), std::numeric_limits<Int>::min(),
                                       std::numeric_limits<Int>::max());
        if (!value) cursor.fail(std::string(value.error()));
        return static_cast<Int>(*value);
    }
    if (c != '-' && (c < '0' || c > '9')) cursor.invalid_type(name);
    auto number = cursor.read_number();
    if (!number.is_integer) cursor.fail(fmt::format("invalid type: floating point `{}`, expected {}", number.token, name));
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    bool fits = number.negative ? number.magnitude <= max + 1 : number.magnitude <= max;
    if (!fits) cursor.invalid_value(fmt::format("integer `{}`", number.token), name);
    if (number.negative) return static_cast<Int>(-static_cast<std::int64_t>(number.magnitude - 1) - 1);
    return static_cast<Int>(number.magnitude);
}

template <typename R>
R read_record(JsonCursor& cursor);

template <typename T>
T read_value(JsonCursor& cursor) {
    if constexpr (std::is_same_v<T, std::int32_t>) {
        return read_integer<std::int32_t>(cursor, "i32");
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return read_integer<std::int64_t>(cursor, "i64");
    } else if constexpr (std::is_same_v<T, bool>) {
        return cursor.read_bool();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (cursor.peek() != '"') cursor.invalid_type("a string");
        return cursor.read_string();
    } else if constexpr (is_optional<T>::value) {
        if (cursor.peek() == 'n') {
            cursor.read_null();
            return std::nullopt;
        }
        return read_value<typename T::value_type>(cursor);
    } else if constexpr (is_vector<T>::value) {
        T items;
        if (cursor.shapes() == Shapes::DriveAnswer) {
            if (cursor.read_empty_object()) return items;
            if (cursor.peek() == 'n') {
                cursor.read_null();
                return items;
            }
        }
        if (cursor.peek() != '[') cursor.invalid_type("a sequence");
        cursor.begin_array();
        while (cursor.next_element()) items.push_back(read_value<typename T::value_type>(cursor));
        return items;
    } else {
        static_assert(is_record<T>::value, "no reader for this type");
        return read_record<T>(cursor);
    }
}

// A lenient reader of an optional field reads the inner value; null gives none.
template <typename R, typename M>
void read_field(JsonCursor& cursor, R& record, const Field<R, M>& f) {
    if (f.read) {
        record.*(f.member) = f.read(cursor);
    } else {
        record.*(f.member) = read_value<M>(cursor);
    }
}

namespace detail {

template <typename R>
constexpr std::size_t field_count() {
    return std::tuple_size_v<std::decay_t<decltype(RecordTraits<R>::fields)>>;
}

template <typename R>
std::string struct_name() {
    return fmt::format("struct {}", RecordTraits<R>::name);
}

template <typename R>
[[noreturn]] void invalid_length(JsonCursor& cursor, std::size_t got) {
    constexpr auto count = field_count<R>();
    cursor.fail(fmt::format("invalid length {}, expected struct {} with {} element{}", got, RecordTraits<R>::name,
                            count, count == 1 ? "" : "s"));
}

// Calls fn(field, index) for each field of R in declared order.
template <typename R, typename Fn>
void for_each_field(Fn&& fn) {
    std::size_t index = 0;
    std::apply([&](const auto&... f) { (fn(f, index++), ...); }, RecordTraits<R>::fields);
}

template <typename R>
constexpr bool has_hints = requires { RecordTraits<R>::hints; };

// Reads the value of `key` into its hint, when R has one by that name.
template <typename R>
bool read_hint(JsonCursor& cursor, R& record, std::string_view key, std::uint64_t& seen) {
    if constexpr (has_hints<R>) {
        bool known = false;
        std::size_t index = 0;
        std::apply(
            [&](const auto&... f) {
                (([&] {
                     if (!known && f.key == key) {
                         known = true;
                         if (seen >> index & 1) cursor.skip_value();
                         else read_field(cursor, record, f);
                         seen |= std::uint64_t{1} << index;
                     }
                     ++index;
                 }()),
                 ...);
            },
            RecordTraits<R>::hints);
        return known;
    } else {
        return false;
    }
}

template <typename R>
void read_object(JsonCursor& cursor, R& record) {
    std::uint64_t seen = 0;
    std::uint64_t hints_seen = 0;
    std::string_view key;
    std::string scratch;
    cursor.begin_object();
    while (cursor.next_member(key, scratch)) {
        bool known = false;
        for_each_field<R>([&](const auto& f, std::size_t index) {
            if (known || (f.key != key && (f.alias.empty() || f.alias != key))) return;
            known = true;
            if (seen >> index & 1) cursor.fail(fmt::format("duplicate field `{}`", f.key));
            seen |= std::uint64_t{1} << index;
            if (f.as_object) record.*(f.as_object) = cursor.peek() == '{';
            read_field(cursor, record, f);
        });
        if (!known && !read_hint(cursor, record, key, hints_seen)) cursor.skip_value();
    }
    for_each_field<R>([&](const auto& f, std::size_t index) {
        if (f.present) record.*(f.present) = (seen >> index & 1) != 0;
    });
    // Reported in declared order, so the first missing field is named.
    for_each_field<R>([&](const auto& f, std::size_t index) {
        if (f.presence == Presence::Required && !(seen >> index & 1)) {
            cursor.fail(fmt::format("missing field `{}`", f.key));
        }
    });
}

template <typename R>
void read_array(JsonCursor& cursor, R& record) {
    cursor.begin_array();
    std::size_t got = 0;
    bool ended = false;
    for_each_field<R>([&](const auto& f, std::size_t) {
        if (!ended && cursor.next_element()) {
            if (f.as_object) record.*(f.as_object) = cursor.peek() == '{';
            read_field(cursor, record, f);
            if (f.present) record.*(f.present) = true;
            ++got;
            return;
        }
        ended = true;
        if (f.present) record.*(f.present) = false;
        if (f.presence != Presence::Default) invalid_length<R>(cursor, got);
    });
    if (!ended && cursor.next_element()) {
        cursor.fail(fmt::format("invalid length {}, expected fewer elements in array", got + 1));
    }
}

}  // namespace detail

template <typename R>
R read_record(JsonCursor& cursor) {
    R record{};
    char c = cursor.peek();
    if (c == '{') {
        detail::read_object(cursor, record);
    } else if (c == '[') {
        detail::read_array(cursor, record);
    } else if (c == '\0') {
        cursor.fail("EOF while parsing a value");
    } else {
        cursor.invalid_type(detail::struct_name<R>());
    }
    return record;
}

// Reads a whole text: one value, nothing but white space after it. The error
// is the reader's message with its line and column.
template <typename T>
[[nodiscard]] std::expected<T, std::string> parse_json_as(std::string_view text, Shapes shapes = Shapes::Exact) {
    JsonCursor cursor(text, shapes);
    try {
        if (cursor.peek() == '\0') cursor.fail("EOF while parsing a value");
        T value = read_value<T>(cursor);
        cursor.expect_end();
        return value;
    } catch (const ReadError& error) {
        return std::unexpected(format_read_error(text, error));
    }
}

// Reads an answer of the drive: the strict rules, with the drive's other
// shapes of the same value (see Shapes).
template <typename T>
[[nodiscard]] std::expected<T, std::string> parse_drive_answer(std::string_view text) {
    return parse_json_as<T>(text, Shapes::DriveAnswer);
}

}  // namespace vextral::common
