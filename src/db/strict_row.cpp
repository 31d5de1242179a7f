/*
 * Reads a statement's columns from left to right, checking each one's storage class before its
 * value is fetched. Every typed reader first goes through take(), which moves the position on and
 * answers an index only for an acceptable column; 32-bit and text readers then check the value
 * itself. Faults end up in error_, which also makes later take() calls answer nothing. Readers
 * therefore return 0, an empty string or nullopt after a fault, and a caller must ask failed()
 * before using the values.
 */
#include "db/strict_row.h"

#include <limits>

#include <fmt/format.h>

#include "common/utf8.h"

namespace vextral::db {
namespace {

std::string_view class_name(StorageClass value) {
    switch (value) {
        case StorageClass::Integer: return "Integer";
        case StorageClass::Real: return "Real";
        case StorageClass::Text: return "Text";
        case StorageClass::Blob: return "Blob";
        case StorageClass::Null: return "Null";
    }
    return "Unknown";
}

}  // namespace

void StrictRow::fail(int index, std::string what) {
    // Overwrites error_ without looking; the first fault survives because callers get here only
    // after take() has found error_ empty.
    error_ = Error{0, fmt::format("{} at index: {}, name: {}", what, index, statement_.column_name(index)), {}};
}

std::optional<int> StrictRow::take(StorageClass wanted, bool null_allowed) {
    // The position moves on even when the row has already failed, so each read uses up one column.
    int index = next_++;
    if (error_) return std::nullopt;
    auto found = statement_.column_class(index);
    // An integer passes where a real is wanted, so a stored 3 reads as 3.0; a real where an
    // integer is wanted is refused.
    bool real_from_integer = wanted == StorageClass::Real && found == StorageClass::Integer;
    if (found == wanted || real_from_integer || (null_allowed && found == StorageClass::Null)) return index;
    fail(index, fmt::format("Invalid column type {}", class_name(found)));
    return std::nullopt;
}

std::optional<std::int32_t> StrictRow::narrow(int index) {
    auto value = statement_.column_int64(index);
    // Compared while still 64 bits wide: 2147483648 fails here, where the cast alone would wrap it
    // to -2147483648.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        fail(index, fmt::format("Integer {} out of range", value));
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::string> StrictRow::utf8_at(int index) {
    auto value = statement_.column_text(index);
    if (common::is_valid_utf8(value)) return value;
    fail(index, "Invalid UTF-8 text");
    return std::nullopt;
}

std::optional<std::string> StrictRow::optional_text() {
    auto index = take(StorageClass::Text, true);
    // Both a NULL and a fault give nullopt; only failed() tells them apart.
    if (!index || statement_.column_is_null(*index)) return std::nullopt;
    return utf8_at(*index);
}

std::string StrictRow::text() {
    auto index = take(StorageClass::Text, false);
    if (!index) return {};
    return utf8_at(*index).value_or(std::string());
}

std::optional<std::int64_t> StrictRow::optional_int64() {
    auto index = take(StorageClass::Integer, true);
    if (!index || statement_.column_is_null(*index)) return std::nullopt;
    return statement_.column_int64(*index);
}

std::int64_t StrictRow::int64() {
    auto index = take(StorageClass::Integer, false);
    return index ? statement_.column_int64(*index) : 0;
}

std::optional<std::int32_t> StrictRow::optional_int32() {
    auto index = take(StorageClass::Integer, true);
    if (!index || statement_.column_is_null(*index)) return std::nullopt;
    return narrow(*index);
}

std::int32_t StrictRow::int32() {
    auto index = take(StorageClass::Integer, false);
    if (!index) return 0;
    return narrow(*index).value_or(0);
}

bool StrictRow::flag() { return int32() != 0; }

std::optional<bool> StrictRow::optional_flag() {
    auto value = optional_int32();
    if (!value) return std::nullopt;
    return *value != 0;
}

std::optional<double> StrictRow::optional_real() {
    auto index = take(StorageClass::Real, true);
    if (!index || statement_.column_is_null(*index)) return std::nullopt;
    return statement_.column_double(*index);
}

}  // namespace vextral::db
