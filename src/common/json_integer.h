#pragma once
// The one reader of an integer out of an already parsed JSON value, for every
// strict or lenient reader that takes numbers from a parsed document. The
// parser keeps a non-negative integer as unsigned and a negative one as
// signed, and a value built in the program may hold either: both are read,
// and only the range of the wanted type decides. Each caller words a fault
// as its own readers do.

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <utility>

namespace vextral::common {

enum class IntegerFault {
    NotAnInteger,  // a fraction, a string, or any other kind of value
    OutOfRange,    // an integer the wanted type cannot hold
};

template <std::integral T, typename Json>
[[nodiscard]] std::expected<T, IntegerFault> json_integer(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto n = value.template get<std::uint64_t>();
        if (std::in_range<T>(n)) return static_cast<T>(n);
        return std::unexpected(IntegerFault::OutOfRange);
    }
    if (value.is_number_integer()) {
        const auto n = value.template get<std::int64_t>();
        if (std::in_range<T>(n)) return static_cast<T>(n);
        return std::unexpected(IntegerFault::OutOfRange);
    }
    return std::unexpected(IntegerFault::NotAnInteger);
}

}  // namespace vextral::common
