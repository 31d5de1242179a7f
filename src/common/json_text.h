#pragma once
// Compact JSON text in the number form the interface and the stored files
// share: a double is written in the shortest form that reads back to the same
// double, with ".0" on a whole number, and with an exponent only for very
// large or very small magnitudes, written without "+" or leading zeros
// ("1e-7", "1.5e300"). Everything else is written as nlohmann writes it.

#include <string>

#include <nlohmann/json.hpp>

namespace vextral::common {

std::string compact_json_text(const nlohmann::ordered_json& value);

// One double in that form; a value that is not finite is "null".
std::string json_number_text(double value);

}  // namespace vextral::common
