#pragma once
// Strict reading of small argument records that arrive either as an object or
// as an array in field order. Errors use the wording the interface expects:
// "missing field `x`", "duplicate field `x`" (for a field given twice in the
// text the bridge parsed), "invalid length 2, expected struct X with 3 elements".

#include <cstddef>
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vextral::batch {

struct RecordError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A cookie with a line break or a NUL would be refused by every request of a
// task; start commands refuse it with this text before any task exists.
inline constexpr const char* kCookieWithLineBreak = "Cookie 不能含有换行符或空字符";

// The fields of one record, found by key in an object or by position in an array
// of exactly `field_count` elements. Throws RecordError on a shape mismatch.
class RecordFields {
public:
    RecordFields(const nlohmann::json& value, std::string_view record_name, std::size_t field_count);

    // The field's value, or nullptr when an object lacks it.
    const nlohmann::json* find(std::string_view key, std::size_t position) const;
    const nlohmann::json& require(std::string_view key, std::size_t position) const;

    std::string text(std::string_view key, std::size_t position) const;
    std::optional<std::string> optional_text(std::string_view key, std::size_t position) const;
    // A text that goes to the drive as a cookie: refused with kCookieWithLineBreak.
    std::string cookie(std::string_view key, std::size_t position) const;
    bool boolean(std::string_view key, std::size_t position) const;

private:
    const nlohmann::json& value_;
};

std::string read_text(const nlohmann::json& value);
std::vector<std::string> read_text_list(const nlohmann::json& value);

// Reads one record of `field_count` fields named `record_name`: `read` takes
// its fields and answers the record, or a refusal of its own. A shape mismatch
// anywhere inside, nested records included, becomes the refusal's text, so a
// reader states only its fields.
template <typename Record, typename Read>
std::expected<Record, std::string> read_record(const nlohmann::json& value, std::string_view record_name,
                                               std::size_t field_count, Read&& read) {
    try {
        return read(RecordFields(value, record_name, field_count));
    } catch (const RecordError& e) {
        return std::unexpected(e.what());
    }
}

}  // namespace vextral::batch
