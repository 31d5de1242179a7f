/*
 * Writes a JSON tree as compact text by walking it recursively into one growing string, so that
 * numbers can take a form of their own. Doubles pass through json_number_text, integers are
 * formatted directly, and strings and object keys are still escaped by nlohmann. Object members
 * come out in insertion order because the input is an ordered_json.
 */
#include "common/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace vextral::common {
namespace {

// The replace handler turns bytes that are not UTF-8 into U+FFFD, where the default handler would
// throw and lose the whole text.
std::string string_text(const std::string& text) {
    return nlohmann::ordered_json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Integers written in place: a dump() each would build a serializer and a
// string for every number of a long answer (a dashboard's hourly buckets).
template <typename Integer>
void append_integer(std::string& out, Integer value) {
    // A 64-bit value takes at most 20 characters, sign included, so the conversion has room to
    // succeed. to_chars writes no terminator, which is why the append stops at end.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

void append_json(std::string& out, const nlohmann::ordered_json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::number_float: out += json_number_text(value.get<double>()); return;
        case Type::number_integer: append_integer(out, value.get<std::int64_t>()); return;
        case Type::number_unsigned: append_integer(out, value.get<std::uint64_t>()); return;
        case Type::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Type::null: out += "null"; return;
        case Type::string: out += string_text(value.get_ref<const std::string&>()); return;
        case Type::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!std::exchange(first, false)) out += ',';
                append_json(out, element);
            }
            out += ']';
            return;
        }
        case Type::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, element] : value.items()) {
                if (!std::exchange(first, false)) out += ',';
                out += string_text(key);
                out += ':';
                append_json(out, element);
            }
            out += '}';
            return;
        }
        // Only binary and discarded values get here, since every other type has returned above.
        default: out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); return;
    }
}

}  // namespace

std::string json_number_text(double value) {
    if (!std::isfinite(value)) return "null";
    // The shortest digits that read back, as d.ddde±x.
    char buffer[40];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    auto exponent_text = text.substr(e + 1);
    // from_chars reads a leading minus but rejects a plus, which would leave the exponent at 0.
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    // The value is 0.digits × 10^point.
    const int length = static_cast<int>(digits.size());
    const int point = exponent + 1;
    // 1500 arrives as "1.5e+03": digits "15", exponent 3, point 4, so two zeros are added and the
    // text is "1500.0". Zero has the single digit "0" and point 1, giving "0.0".
    if (point >= length && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        // The point falls inside the digits: 12.5 has digits "125" and point 2.
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        // 0.00012 has digits "12" and point -3, so three zeros go between "0." and the digits.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        // 1e16 has point 17 and 1e-6 has point -5, each just outside the plain ranges, so they
        // become "1e16" and "1e-6".
        out += digits.front();
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(point - 1);
    }
    return out;
}

std::string compact_json_text(const nlohmann::ordered_json& value) {
    std::string out;
    append_json(out, value);
    return out;
}

}  // namespace vextral::common
