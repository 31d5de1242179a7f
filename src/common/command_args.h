#pragma once
// Strict, lazy reading of a command's JSON arguments by their camelCase keys.
// A read that fails throws ArgumentError; the registry turns it into
// "invalid args `key` for command `name`: reason" before the handler acts.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "common/json_document.h"

namespace vextral::common {

struct ArgumentError : std::runtime_error {
    ArgumentError(std::string key, std::string reason)
        : std::runtime_error(reason), key(std::move(key)), reason(std::move(reason)) {}
    std::string key;
    std::string reason;
};

// Describes a JSON value the way the mismatch texts quote it: "integer `-1`".
std::string describe_json_value(const nlohmann::json& value);
std::string invalid_type(const nlohmann::json& value, std::string_view expected);
std::string invalid_value(const nlohmann::json& value, std::string_view expected);

class CommandArgs {
public:
    // `document` is the parsed JSON body; `is_bytes` marks a body that was no JSON.
    CommandArgs(std::string command, std::shared_ptr<const common::JsonDocument> document, bool is_bytes = false);
    // Arguments built in the program (tests, internal calls): nothing repeated.
    CommandArgs(std::string command, nlohmann::json payload, bool is_bytes = false);

    std::uint32_t u32(const std::string& key) const;
    std::int32_t i32(const std::string& key) const;
    std::int64_t i64(const std::string& key) const;
    bool boolean(const std::string& key) const;
    std::string text(const std::string& key) const;
    // The raw JSON of a record argument; the caller's record reader converts it
    // and throws ArgumentError(key, reason) itself on a mismatch.
    const nlohmann::json& record(const std::string& key) const;

    // The argument's JSON as it came, for lists and other shapes a caller reads itself.
    const nlohmann::json& raw(const std::string& key) const { return require(key); }

    std::optional<std::int32_t> optional_i32(const std::string& key) const;
    std::optional<std::uint32_t> optional_u32(const std::string& key) const;
    std::optional<std::int64_t> optional_i64(const std::string& key) const;
    std::optional<bool> optional_boolean(const std::string& key) const;
    std::optional<std::string> optional_text(const std::string& key) const;
    const nlohmann::json* optional_record(const std::string& key) const;

    const std::string& command() const { return command_; }
    const nlohmann::json& payload() const { return document_->value(); }

private:
    // The member under `key`, or null when it is absent or JSON null. A key
    // given twice is refused: which of the two the caller meant is unknown.
    const nlohmann::json* find(const std::string& key) const;
    const nlohmann::json& require(const std::string& key) const;

    std::string command_;
    std::shared_ptr<const common::JsonDocument> document_;
    bool is_bytes_;
};

}  // namespace vextral::common
