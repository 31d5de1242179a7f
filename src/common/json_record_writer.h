#pragma once
// Writing records: the interface's ordered JSON (keys in declared order) and
// the debug text form used inside log lines and messages, such as
// MoveFileItem { path: "/a", dest: "/b", newname: "a", ondup: None }.

#include <string>

#include <nlohmann/json.hpp>

#include "common/json_record.h"

namespace vextral::common {

template <typename T>
nlohmann::ordered_json to_json_value(const T& value) {
    if constexpr (is_optional<T>::value) {
        return value ? to_json_value(*value) : nlohmann::ordered_json(nullptr);
    } else if constexpr (is_vector<T>::value) {
        auto array = nlohmann::ordered_json::array();
        for (const auto& item : value) array.push_back(to_json_value(item));
        return array;
    } else if constexpr (is_record<T>::value) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        detail::for_each_field<T>([&](const auto& f, std::size_t) {
            const auto& member = value.*(f.member);
            if constexpr (is_optional<std::decay_t<decltype(member)>>::value) {
                if (!member && f.omit_when_none) return;
            }
            object[std::string(f.key)] = to_json_value(member);
        });
        return object;
    } else {
        return nlohmann::ordered_json(value);
    }
}

// Reads a record from an already parsed value (a command argument such as the
// interface's fileList) by the same strict rules.
template <typename T>
[[nodiscard]] std::expected<T, std::string> read_from_json(const nlohmann::json& value) {
    return parse_json_as<T>(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A text in double quotes, with backslash escapes for quotes, backslashes and
// control characters; other characters, Chinese included, stand as they are.
std::string debug_quote(std::string_view text);

template <typename T>
void append_debug(std::string& out, const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        out += debug_quote(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        out += std::to_string(value);
    } else if constexpr (is_optional<T>::value) {
        if (!value) {
            out += "None";
        } else {
            out += "Some(";
            append_debug(out, *value);
            out += ')';
        }
    } else if constexpr (is_vector<T>::value) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i) out += ", ";
            append_debug(out, value[i]);
        }
        out += ']';
    } else {
        out += RecordTraits<T>::name;
        out += " { ";
        detail::for_each_field<T>([&](const auto& f, std::size_t index) {
            if (index) out += ", ";
            out += f.key;
            out += ": ";
            append_debug(out, value.*(f.member));
        });
        out += " }";
    }
}

template <typename T>
std::string debug_text(const T& value) {
    std::string out;
    append_debug(out, value);
    return out;
}

}  // namespace vextral::common
