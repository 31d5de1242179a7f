/*
 * Finds a member and then converts it, with an empty optional as the answer when either step
 * fails. The integer readers share one conversion and differ only in the target type they ask for.
 * Callers need not check beforehand that the value is an object.
 */
#include "maker/json_fields.h"

#include "common/json_integer.h"

#include <limits>

namespace vextral::maker {
namespace {
// The pointer refers into `object`, so it must not outlive that value or a change to it. An array,
// a string or null counts as an object without the member.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

template <typename T>
std::optional<T> in_range(const nlohmann::ordered_json& value) {
    auto n = common::json_integer<T>(value);
    return n ? std::optional<T>(*n) : std::nullopt;
}
}  // namespace

std::optional<std::string> text_field(const nlohmann::ordered_json& object, std::string_view key) {
    const auto* value = member(object, key);
    // get<std::string> throws for another JSON type, so the type is tested first.
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> as_i64(const nlohmann::ordered_json& value) { return in_range<std::int64_t>(value); }

std::optional<std::int64_t> i64_field(const nlohmann::ordered_json& object, std::string_view key) {
    const auto* value = member(object, key);
    return value ? in_range<std::int64_t>(*value) : std::nullopt;
}

std::optional<std::int32_t> i32_field(const nlohmann::ordered_json& object, std::string_view key) {
    const auto* value = member(object, key);
    return value ? in_range<std::int32_t>(*value) : std::nullopt;
}

std::optional<std::uint32_t> u32_field(const nlohmann::ordered_json& object, std::string_view key) {
    const auto* value = member(object, key);
    return value ? in_range<std::uint32_t>(*value) : std::nullopt;
}

}  // namespace vextral::maker
