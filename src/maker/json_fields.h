#pragma once
// Typed, strict reads of one member of a JSON object: a missing member or one
// of another JSON type gives nothing, as does a number outside the type's range
// or with a fraction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vextral::maker {

std::optional<std::string> text_field(const nlohmann::ordered_json& object, std::string_view key);
std::optional<std::int64_t> i64_field(const nlohmann::ordered_json& object, std::string_view key);
std::optional<std::int32_t> i32_field(const nlohmann::ordered_json& object, std::string_view key);
std::optional<std::uint32_t> u32_field(const nlohmann::ordered_json& object, std::string_view key);

// The same rules for a bare value.
std::optional<std::int64_t> as_i64(const nlohmann::ordered_json& value);

}  // namespace vextral::maker
