#include "maker/json_fields.h"

#include <limits>

namespace vextral::maker {
namespace {
const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

template <typename T>
std::optional<T> in_range(const nlohmann::ordered_json& value) {
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        if (n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
            (n < 0 || static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
            return static_cast<T>(n);
        }
    }
    return std::nullopt;
}
}  // namespace

std::optional<std::string> text_field(const nlohmann::ordered_json& object, std::string_view key) {
    const auto* value = member(object, key);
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
