/*
 * Parses JSON through the library's event interface, so that a repeated member can be noticed
 * while it is read. Each event places its value in the innermost open container, and a handler
 * that returns false ends the parse. The finished tree is handed out only when the whole parse
 * succeeded.
 */
#include "maker/strict_json.h"

#include <vector>

namespace vextral::maker {
namespace {
using Json = nlohmann::ordered_json;

// Builds the value event by event; key() aborts the parse on a repeated member.
class StrictBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(number_integer_t v) { return put(v); }
    bool number_unsigned(number_unsigned_t v) { return put(v); }
    bool number_float(number_float_t v, const string_t&) { return put(v); }
    bool string(string_t& v) { return put(std::move(v)); }
    // JSON text has no binary values, but the event interface requires this handler.
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(string_t& name) {
        // In {"a":1,"a":2} the second "a" stops the parse before its value is read. Without this
        // test, emplace in place() would silently keep the first value.
        if (stack_.back()->contains(name)) return false;
        pending_key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    Json result() && { return std::move(root_); }

private:
    // Returns the address where the value now lives, which open() needs so that later events fill
    // the stored container and not a copy.
    Json* place(Json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        auto [it, inserted] = parent.emplace(pending_key_, std::move(value));
        return &it.value();
    }
    bool put(Json value) {
        place(std::move(value));
        return true;
    }
    bool open(Json container) {
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    Json root_;
    // Containers still open, outermost first. Adding an element may relocate its siblings, but the
    // pointers hold: only the innermost container grows, and a closed child's pointer is popped
    // before the next sibling is added.
    std::vector<Json*> stack_;
    std::string pending_key_;
};
}  // namespace

std::optional<nlohmann::ordered_json> parse_strict_json(std::string_view text) {
    StrictBuilder builder;
    try {
        // sax_parse is strict by default and so also fails on text after the value.
        if (!Json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return std::move(builder).result();
}

}  // namespace vextral::maker
