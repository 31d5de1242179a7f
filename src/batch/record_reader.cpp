/*
 * Reads small argument records out of JSON strictly. The RecordFields constructor settles the
 * shape once, so later lookups can index an array without measuring it again. The typed readers go
 * through find or require and throw RecordError on a wrong type; read_record turns that exception
 * into the refusal text. RecordFields holds a reference to the JSON value, so the value must
 * outlive it.
 */
#include "batch/record_reader.h"

#include <fmt/format.h>

#include "common/command_args.h"
#include "common/json_document.h"
#include "net/header_value.h"

namespace vextral::batch {

RecordFields::RecordFields(const nlohmann::json& value, std::string_view record_name, std::size_t field_count)
    : value_(value) {
    // An object passes whatever its keys are: a missing field shows only when it is required, and
    // an unknown key is not reported.
    if (value.is_object()) return;
    if (!value.is_array()) throw RecordError(common::invalid_type(value, fmt::format("struct {}", record_name)));
    auto size = value.size();
    if (size < field_count) {
        throw RecordError(fmt::format("invalid length {}, expected struct {} with {} element{}", size, record_name,
                                      field_count, field_count == 1 ? "" : "s"));
    }
    if (size > field_count) throw RecordError(fmt::format("invalid length {}, expected fewer elements in array", size));
}

const nlohmann::json* RecordFields::find(std::string_view key, std::size_t position) const {
    // The constructor has matched the array's length to field_count, so a position below that
    // count is in range. The key plays no part here.
    if (value_.is_array()) return &value_[position];
    auto it = value_.find(key);
    if (it == value_.end()) return nullptr;
    // The parsed object holds one value per key, so `it` alone cannot tell that the field was
    // given twice.
    if (common::key_repeated(value_, key)) throw RecordError(common::duplicate_field(key));
    return &*it;
}

const nlohmann::json& RecordFields::require(std::string_view key, std::size_t position) const {
    if (const auto* field = find(key, position)) return *field;
    throw RecordError(fmt::format("missing field `{}`", key));
}

std::string RecordFields::text(std::string_view key, std::size_t position) const {
    return read_text(require(key, position));
}

std::string RecordFields::cookie(std::string_view key, std::size_t position) const {
    auto value = text(key, position);
    if (!net::is_valid_header_value(value)) throw RecordError(kCookieWithLineBreak);
    return value;
}

std::optional<std::string> RecordFields::optional_text(std::string_view key, std::size_t position) const {
    const auto* field = find(key, position);
    // An absent key and a null read alike. In an array the position is always there, so null is
    // how an optional field is left out.
    if (!field || field->is_null()) return std::nullopt;
    return read_text(*field);
}

bool RecordFields::boolean(std::string_view key, std::size_t position) const {
    const auto& field = require(key, position);
    if (!field.is_boolean()) throw RecordError(common::invalid_type(field, "a boolean"));
    return field.get<bool>();
}

std::string read_text(const nlohmann::json& value) {
    if (!value.is_string()) throw RecordError(common::invalid_type(value, "a string"));
    return value.get<std::string>();
}

std::vector<std::string> read_text_list(const nlohmann::json& value) {
    if (!value.is_array()) throw RecordError(common::invalid_type(value, "a sequence"));
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value) texts.push_back(read_text(element));
    return texts;
}

}  // namespace vextral::batch
