/*
 * Turns the members of a command's JSON payload into typed values, or throws ArgumentError naming
 * the key and the reason. The required getters go through `require` and the optional ones through
 * `find`, and both hand the value to the same `read_` helpers, so a wrong type gets the same text
 * either way. The payload is looked at only when a getter asks for a key, so a bad argument stays
 * unnoticed until it is read.
 */
#include "common/command_args.h"

#include <fmt/format.h>

#include <limits>

#include "common/json_integer.h"

namespace vextral::common {

// Strings and floating-point numbers are written with `dump`, so quotes and control characters
// inside a string appear escaped. Arrays and objects are named by kind only, which keeps the text
// short however large they are.
std::string describe_json_value(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
        case nlohmann::json::value_t::string: return fmt::format("string {}", value.dump());
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "value";
    }
}

// For a value of the wrong kind: the string "x" where a boolean belongs gives `invalid type:
// string "x", expected a boolean`.
std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

// For a value of the right kind that lies outside the permitted range.
std::string invalid_value(const nlohmann::json& value, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe_json_value(value), expected);
}

CommandArgs::CommandArgs(std::string command, std::shared_ptr<const common::JsonDocument> document, bool is_bytes)
    : command_(std::move(command)), document_(std::move(document)), is_bytes_(is_bytes) {}

// Wraps the payload in a document of its own, so that both constructors leave the same state and
// the getters need only one way of reading.
CommandArgs::CommandArgs(std::string command, nlohmann::json payload, bool is_bytes)
    : CommandArgs(std::move(command), std::make_shared<const common::JsonDocument>(std::move(payload)), is_bytes) {}

// Null stands for three cases: the payload is no object, the key is absent, or its value is JSON
// null. A pointer that is returned leads into the shared document, so it must not be used after
// the last owner of that document is gone.
const nlohmann::json* CommandArgs::find(const std::string& key) const {
    if (is_bytes_) {
        throw ArgumentError(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                             command_, key));
    }
    const auto& payload = document_->value();
    if (!payload.is_object()) return nullptr;
    auto it = payload.find(key);
    if (it == payload.end()) return nullptr;
    // This comes before the null test, so a repeated key is refused even when the value found is
    // null and would otherwise pass as absent.
    if (common::key_repeated(payload, key)) throw ArgumentError(key, common::duplicate_field(key));
    if (it->is_null()) return nullptr;
    return &*it;
}

// `find` does not tell null from absent, so the payload is asked again to choose the message. With
// the key "id", {"id":null} gives "invalid type: null, expected a value", while {} gives "missing
// required key id".
const nlohmann::json& CommandArgs::require(const std::string& key) const {
    if (const auto* value = find(key)) return *value;
    // A JSON null for a required key is a type mismatch, an absent key a missing one.
    if (payload().is_object() && payload().contains(key)) throw ArgumentError(key, invalid_type(nullptr, "a value"));
    throw ArgumentError(key, fmt::format("command {} missing required key {}", command_, key));
}

namespace {
template <typename T>
T read_integer(const std::string& key, const nlohmann::json& v, std::string_view type) {
    auto value = json_integer<T>(v);
    if (value) return *value;
    // An out-of-range fault means the value was an integer that does not fit, so it is reported as
    // an invalid value; other faults are reported as a wrong type.
    if (value.error() == IntegerFault::OutOfRange) throw ArgumentError(key, invalid_value(v, type));
    throw ArgumentError(key, invalid_type(v, type));
}

std::uint32_t read_u32(const std::string& key, const nlohmann::json& v) { return read_integer<std::uint32_t>(key, v, "u32"); }

std::int64_t read_i64(const std::string& key, const nlohmann::json& v) { return read_integer<std::int64_t>(key, v, "i64"); }

std::int32_t read_i32(const std::string& key, const nlohmann::json& v) {
    auto value = read_i64(key, v);
    // The check must precede the cast, which would change the number silently: 2147483648 fits 64
    // bits but is one above the 32-bit maximum, so it throws.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw ArgumentError(key, invalid_value(v, "i32"));
    }
    return static_cast<std::int32_t>(value);
}

bool read_bool(const std::string& key, const nlohmann::json& v) {
    if (!v.is_boolean()) throw ArgumentError(key, invalid_type(v, "a boolean"));
    return v.get<bool>();
}

std::string read_text(const std::string& key, const nlohmann::json& v) {
    if (!v.is_string()) throw ArgumentError(key, invalid_type(v, "a string"));
    return v.get<std::string>();
}
}  // namespace

std::uint32_t CommandArgs::u32(const std::string& key) const { return read_u32(key, require(key)); }
std::int64_t CommandArgs::i64(const std::string& key) const { return read_i64(key, require(key)); }
bool CommandArgs::boolean(const std::string& key) const { return read_bool(key, require(key)); }
std::string CommandArgs::text(const std::string& key) const { return read_text(key, require(key)); }

// Returns a reference into the shared document, not a copy, so the caller must keep these
// arguments or the document alive while using it.
const nlohmann::json& CommandArgs::record(const std::string& key) const {
    const auto& v = require(key);
    if (!v.is_object()) throw ArgumentError(key, invalid_type(v, "a map"));
    return v;
}

std::int32_t CommandArgs::i32(const std::string& key) const { return read_i32(key, require(key)); }

// Absent and null both give nullopt, but a value that is present must still have the right type:
// {"n":"5"} throws instead of counting as absent. The other optional getters follow the same rule.
std::optional<std::int32_t> CommandArgs::optional_i32(const std::string& key) const {
    const auto* v = find(key);
    if (!v) return std::nullopt;
    return read_i32(key, *v);
}

std::optional<std::uint32_t> CommandArgs::optional_u32(const std::string& key) const {
    if (const auto* v = find(key)) return read_u32(key, *v);
    return std::nullopt;
}
std::optional<std::int64_t> CommandArgs::optional_i64(const std::string& key) const {
    if (const auto* v = find(key)) return read_i64(key, *v);
    return std::nullopt;
}
std::optional<bool> CommandArgs::optional_boolean(const std::string& key) const {
    if (const auto* v = find(key)) return read_bool(key, *v);
    return std::nullopt;
}
std::optional<std::string> CommandArgs::optional_text(const std::string& key) const {
    if (const auto* v = find(key)) return read_text(key, *v);
    return std::nullopt;
}
// Returns a null pointer for an absent or null record; callers must test it before use.
const nlohmann::json* CommandArgs::optional_record(const std::string& key) const {
    const auto* v = find(key);
    if (v && !v->is_object()) throw ArgumentError(key, invalid_type(*v, "a map"));
    return v;
}

}  // namespace vextral::common
