#pragma once
// A JSON text from outside, read once by the strict cursor into a value
// together with two facts a plain parse loses:
//  - its nesting is bounded: a text deeper than the limit is refused while it
//    is read, so no later copy, dump or comparison of the value can recurse
//    off a thread's stack;
//  - the keys that occurred more than once in one object are remembered (the
//    value keeps the last), so strict record readers can refuse them with
//    "duplicate field `x`" while lenient ones read the value as before.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vextral::common {

inline constexpr std::size_t kMaxJsonDepth = 256;

class JsonDocument {
public:
    // A document of a value built in the program: nothing repeated.
    explicit JsonDocument(nlohmann::json value);
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    const nlohmann::json& value() const { return value_; }

private:
    friend class JsonDocumentBuilder;
    JsonDocument() = default;

    nlohmann::json value_;
    // The objects of value_ that had a key twice, as known to key_repeated().
    std::vector<const nlohmann::json::object_t*> objects_with_repeats_;
};

struct JsonParseError {
    enum class Kind { NotJson, TooDeep } kind;
    std::string message;
};

// Parses `text` (one value, nothing but white space after it, UTF-8).
[[nodiscard]] std::expected<std::shared_ptr<const JsonDocument>, JsonParseError> parse_json_document(
    std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Parses `text` by the same rules into a value that keeps its members in the
// order sent, refusing a member given twice in one object outright: for
// answers passed on as they came, where no reader is there to refuse it later.
[[nodiscard]] std::optional<nlohmann::ordered_json> parse_json_refusing_repeats(std::string_view text);

// True when `key` occurred more than once in `object`, an object inside a
// parsed document that is still alive. False for any other value.
[[nodiscard]] bool key_repeated(const nlohmann::json& object, std::string_view key);

// "duplicate field `x`": the text strict readers refuse a repeated key with.
std::string duplicate_field(std::string_view key);

}  // namespace vextral::common
