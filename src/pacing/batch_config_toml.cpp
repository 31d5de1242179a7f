/*
 * Reads and writes a BatchConfig as TOML text. Reading parses the text, turns the node tree into
 * JSON and leaves all checks of fields and types to the JSON record reader. Writing appends the
 * batch table, the default entry and then one table per path word to a single string, and stops at
 * the first integer TOML cannot hold. Either direction returns a complete result or an error text,
 * never a part.
 */
#include "pacing/batch_config_toml.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "pacing/batch_config_json.h"

namespace vextral::pacing {
namespace {

using nlohmann::json;

// TOML values become JSON values so that one record reader serves both forms.
// Dates and times have no JSON counterpart; they become a binary value, which
// no field accepts, so they are refused wherever a field is read.
json to_json(const toml::node& node) {
    if (const auto* table = node.as_table()) {
        json object = json::object();
        for (const auto& [key, value] : *table) object[std::string(key.str())] = to_json(value);
        return object;
    }
    if (const auto* array = node.as_array()) {
        json list = json::array();
        for (const auto& value : *array) list.push_back(to_json(value));
        return list;
    }
    // Integers and floats stay distinct kinds of JSON number. A whole `rate = 5` arrives as an
    // integer, which the reader's float fields accept too.
    if (const auto* v = node.as_integer()) return json(v->get());
    if (const auto* v = node.as_floating_point()) return json(v->get());
    if (const auto* v = node.as_boolean()) return json(v->get());
    if (const auto* v = node.as_string()) return json(v->get());
    return json::binary({});
}

bool is_bare_key(std::string_view key) {
    // TOML allows an empty key only in quotes.
    if (key.empty()) return false;
    for (unsigned char c : key) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

std::string quoted_key(std::string_view key) {
    std::string out = "\"";
    for (unsigned char c : key) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{:04X}", c);
                else out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Quoting keeps a word as one key: a bare `a.b` in a header would mean table `b` inside table `a`.
std::string key_text(std::string_view key) { return is_bare_key(key) ? std::string(key) : quoted_key(key); }

// TOML readers refuse floats of more digits than this (ours does beyond 128).
constexpr std::size_t kLongestPlainFloat = 100;

// Plain decimals with the fewest digits that read back the same, ".0" on whole
// numbers. Only magnitudes whose plain form no reader would take get an exponent.
std::string float_text(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Large enough for the fixed form of every finite double: the longest, near the small end of
    // the range, stay under 330 characters.
    char buffer[400];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    std::string text(buffer, end);
    // 1e200 has 201 digits in fixed form, so it is written as `1e+200`, which TOML reads as a
    // float without a decimal point.
    if (text.size() > kLongestPlainFloat) {
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
        return std::string(buffer, end);
    }
    // 5.0 comes out of to_chars as `5`, which would read back as an integer; the suffix keeps it a
    // float.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

[[nodiscard]] std::expected<std::string, std::string> integer_text(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected(fmt::format("integer {} is out of range for TOML (largest {})", value,
                                           std::numeric_limits<std::int64_t>::max()));
    }
    return std::to_string(value);
}

// Builds the text line by line. Once integer() or entry() returns false, a line is missing from
// the text, so the caller must stop and use error() instead.
class DocumentWriter {
public:
    void header(std::string_view path) {
        if (!text_.empty()) text_ += '\n';
        text_ += fmt::format("[{}]\n", path);
    }
    // Both arguments go in as they are, so they must already be valid TOML.
    void value(std::string_view key, const std::string& value) { text_ += fmt::format("{} = {}\n", key, value); }
    bool integer(std::string_view key, std::uint64_t value) {
        auto text = integer_text(value);
        if (!text) {
            error_ = text.error();
            return false;
        }
        // Needs `this->` because the parameter hides the method of the same name.
        this->value(key, *text);
        return true;
    }
    bool entry(std::string_view path, const RateLimitEntry& entry) {
        header(path);
        value("rate", float_text(entry.rate));
        value("capacity", float_text(entry.capacity));
        return integer("concurrency", entry.concurrency);
    }
    const std::string& text() const { return text_; }
    const std::string& error() const { return error_; }

private:
    std::string text_;
    std::string error_;
};

}  // namespace

std::expected<BatchConfig, std::string> parse_batch_config_toml(std::string_view text) {
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const toml::parse_error& error) {
        const auto& where = error.source().begin;
        return std::unexpected(fmt::format("TOML parse error at line {}, column {}: {}", where.line, where.column,
                                           error.description()));
    }
    // An empty text parses to an empty table and so fails with "missing field `batch_operations`".
    return batch_config_from_json(to_json(document), ExtraArrayValues::Ignore);
}

std::expected<std::string, std::string> write_batch_config_toml(const BatchConfig& config) {
    DocumentWriter out;
    const auto& batch = config.batch_operations;
    out.header("batch_operations");
    // The && chain writes in this order and stops at the first failure, so the error kept is the
    // first one.
    bool ok = out.integer("batch_size", batch.batch_size) && out.integer("request_interval", batch.request_interval) &&
              out.integer("polling_interval", batch.polling_interval) &&
              out.entry("api_rate_limit.default", config.api_rate_limit.default_entry);
    for (const auto& [word, entry] : config.api_rate_limit.paths) {
        if (!ok) break;
        ok = out.entry(fmt::format("api_rate_limit.paths.{}", key_text(word)), entry);
    }
    if (!ok) return std::unexpected(out.error());
    // An empty map still gets its table, so the file says there are no entries.
    if (config.api_rate_limit.paths.empty()) out.header("api_rate_limit.paths");
    return out.text();
}

}  // namespace vextral::pacing
