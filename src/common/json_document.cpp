#include "common/json_document.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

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
}  // namespace

// Builds the value the way nlohmann's own DOM parser does, one event at a
// time; parsing itself keeps no recursion of its own.
class JsonDocumentBuilder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    JsonDocumentBuilder(JsonDocument& document, std::size_t max_depth) : document_(document), max_depth_(max_depth) {}

    static std::shared_ptr<JsonDocument> new_document() { return std::shared_ptr<JsonDocument>(new JsonDocument()); }

    bool null() { return put(nullptr) != nullptr; }
    bool boolean(bool value) { return put(value) != nullptr; }
    bool number_integer(number_integer_t value) { return put(value) != nullptr; }
    bool number_unsigned(number_unsigned_t value) { return put(value) != nullptr; }
    bool number_float(number_float_t value, const string_t&) { return put(value) != nullptr; }
    bool string(string_t& value) { return put(std::move(value)) != nullptr; }
    bool binary(binary_t& value) { return put(json::binary(std::move(value))) != nullptr; }

    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& key) {
        auto* object = open_.back()->get_ptr<json::object_t*>();
        auto it = object->find(key);
        if (it != object->end()) {
            // The later value replaces the earlier one: what was noted inside it goes with it.
            for (const auto* gone : objects_in(it->second)) repeats_.erase(gone);
            auto& keys = repeats_[object];
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
        slot_ = &(*object)[std::move(key)];
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        error_ = {JsonParseError::Kind::NotJson, error.what()};
        return false;
    }

    std::optional<JsonParseError> error() const { return error_; }

    // Hands the objects with repeated keys over to the registry.
    void publish() {
        if (repeats_.empty()) return;
        auto& registry = repeated_keys();
        std::lock_guard lock(registry.mutex);
        for (auto& [object, keys] : repeats_) {
            document_.objects_with_repeats_.push_back(object);
            registry.keys[object] = std::move(keys);
        }
        registry.count += repeats_.size();
    }

private:
    json* put(json value) {
        if (open_.empty()) {
            document_.value_ = std::move(value);
            return &document_.value_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }

    bool open(json container) {
        if (open_.size() >= max_depth_) {
            error_ = {JsonParseError::Kind::TooDeep, fmt::format("参数嵌套超过 {} 层", max_depth_)};
            return false;
        }
        open_.push_back(put(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    JsonDocument& document_;
    std::size_t max_depth_;
    std::vector<json*> open_;
    json* slot_ = nullptr;
    std::unordered_map<const json::object_t*, Keys> repeats_;
    std::optional<JsonParseError> error_;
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
    auto document = JsonDocumentBuilder::new_document();
    JsonDocumentBuilder builder(*document, max_depth);
    if (!json::sax_parse(text.begin(), text.end(), &builder)) {
        auto error = builder.error();
        return std::unexpected(error ? *error : JsonParseError{JsonParseError::Kind::NotJson, "invalid JSON"});
    }
    builder.publish();
    return document;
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
