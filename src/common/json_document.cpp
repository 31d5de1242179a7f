#include "common/json_document.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "common/json_cursor.h"
#include "common/utf8.h"

namespace vextral::common {
namespace {
using json = nlohmann::json;
using Keys = std::vector<std::string>;

// Objects with repeated keys of every live document. Keyed by the object's
// own storage, which stays put when the value holding it moves.
struct RepeatedKeys {
    std::mutex mutex;
    std::unordered_map<const json::object_t*, Keys> keys;
    std::atomic<std::size_t> count{0};
};

RepeatedKeys& repeated_keys() {
    static auto* registry = new RepeatedKeys;  // never destroyed: documents may outlive static destruction
    return *registry;
}

// Every object storage inside `value` (itself included), without recursion.
std::vector<const json::object_t*> objects_in(const json& value) {
    std::vector<const json::object_t*> found;
    std::vector<const json*> pending{&value};
    while (!pending.empty()) {
        const json* next = pending.back();
        pending.pop_back();
        if (next->is_object()) found.push_back(next->get_ptr<const json::object_t*>());
        if (next->is_structured()) {
            for (const auto& child : *next) pending.push_back(&child);
        }
    }
    return found;
}

template <typename Json>
Json number_value(JsonCursor& cursor) {
    auto number = cursor.read_number();
    if (number.is_integer && !number.negative) return Json(number.magnitude);
    if (number.is_integer) return Json(static_cast<std::int64_t>(~number.magnitude + 1));
    double value = 0;
    auto [end, fault] = std::from_chars(number.token.data(), number.token.data() + number.token.size(), value);
    if (fault != std::errc() || !std::isfinite(value)) cursor.fail(fmt::format("number overflow parsing '{}'", number.token));
    return Json(value);
}

// Builds the value of the text at the cursor. `repeated(object, earlier, key)`
// is told of a key seen before in the same object, before its later value
// replaces the earlier one; it may refuse the text. The cursor bounds the
// nesting, so the recursion here is bounded too.
template <typename Json, typename OnRepeat>
Json tree_at(JsonCursor& cursor, OnRepeat& repeated) {
    switch (cursor.peek()) {
        case '{': {
            Json object = Json::object();
            cursor.begin_object();
            std::string_view key;
            std::string scratch;
            while (cursor.next_member(key, scratch)) {
                std::string name(key);
                auto earlier = object.find(name);
                if (earlier != object.end()) repeated(object, *earlier, name);
                auto value = tree_at<Json>(cursor, repeated);
                object[std::move(name)] = std::move(value);
            }
            return object;
        }
        case '[': {
            Json array = Json::array();
            cursor.begin_array();
            while (cursor.next_element()) array.push_back(tree_at<Json>(cursor, repeated));
            return array;
        }
        case '"': return Json(cursor.read_string());
        case 't':
        case 'f': return Json(cursor.read_bool());
        case 'n': cursor.read_null(); return Json(nullptr);
        default: return number_value<Json>(cursor);
    }
}

// The value of all of `text`, by `repeated`'s rule for repeated keys.
template <typename Json, typename OnRepeat>
Json whole_tree(std::string_view text, std::size_t max_depth, OnRepeat& repeated) {
    JsonCursor cursor(text, Shapes::Exact, static_cast<int>(std::min<std::size_t>(max_depth, 1 << 20)));
    if (!is_valid_utf8(text)) cursor.fail("invalid string: ill-formed UTF-8 byte");
    if (cursor.peek() == '\0') cursor.fail("EOF while parsing a value");
    auto value = tree_at<Json>(cursor, repeated);
    cursor.expect_end();
    return value;
}
}  // namespace

// Notes the objects that had a key twice while a document is read.
class JsonDocumentBuilder {
public:
    static std::shared_ptr<JsonDocument> new_document() { return std::shared_ptr<JsonDocument>(new JsonDocument()); }

    void operator()(const json& object, const json& earlier, const std::string& key) {
        // The later value replaces the earlier one: what was noted inside it goes with it.
        for (const auto* gone : objects_in(earlier)) repeats_.erase(gone);
        auto& keys = repeats_[object.get_ptr<const json::object_t*>()];
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }

    // Hands the value and its objects with repeated keys over to `document`.
    void publish(JsonDocument& document, json value) {
        document.value_ = std::move(value);
        if (repeats_.empty()) return;
        auto& registry = repeated_keys();
        std::lock_guard lock(registry.mutex);
        for (auto& [object, keys] : repeats_) {
            document.objects_with_repeats_.push_back(object);
            registry.keys[object] = std::move(keys);
        }
        registry.count += repeats_.size();
    }

private:
    std::unordered_map<const json::object_t*, Keys> repeats_;
};

JsonDocument::JsonDocument(nlohmann::json value) : value_(std::move(value)) {}

JsonDocument::~JsonDocument() {
    if (objects_with_repeats_.empty()) return;
    auto& registry = repeated_keys();
    std::lock_guard lock(registry.mutex);
    for (const auto* object : objects_with_repeats_) registry.keys.erase(object);
    registry.count -= objects_with_repeats_.size();
}

std::expected<std::shared_ptr<const JsonDocument>, JsonParseError> parse_json_document(std::string_view text,
                                                                                       std::size_t max_depth) {
    JsonDocumentBuilder builder;
    try {
        auto value = whole_tree<json>(text, max_depth, builder);
        auto document = JsonDocumentBuilder::new_document();
        builder.publish(*document, std::move(value));
        return document;
    } catch (const ReadError& error) {
        if (error.too_deep) return std::unexpected(JsonParseError{JsonParseError::Kind::TooDeep, fmt::format("参数嵌套超过 {} 层", max_depth)});
        return std::unexpected(JsonParseError{JsonParseError::Kind::NotJson, format_read_error(text, error)});
    }
}

std::optional<nlohmann::ordered_json> parse_json_refusing_repeats(std::string_view text) {
    struct Refuse {
        void operator()(const nlohmann::ordered_json&, const nlohmann::ordered_json&, const std::string&) const {
            throw ReadError{"duplicate key", 0};
        }
    } refuse;
    try {
        return whole_tree<nlohmann::ordered_json>(text, kMaxJsonDepth, refuse);
    } catch (const ReadError&) {
        return std::nullopt;
    }
}

bool key_repeated(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return false;
    auto& registry = repeated_keys();
    if (registry.count.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard lock(registry.mutex);
    auto it = registry.keys.find(object.get_ptr<const json::object_t*>());
    return it != registry.keys.end() && std::find(it->second.begin(), it->second.end(), key) != it->second.end();
}

std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

}  // namespace vextral::common
