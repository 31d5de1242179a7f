#pragma once
// The JSON form of a BatchConfig, as it crosses the command bridge, and the one
// strict record reader that both the JSON argument and the TOML file go through.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "pacing/batch_config.h"

namespace vextral::pacing {

// A record may be written as an array of its field values in declared order;
// what to do with values beyond the record's fields.
enum class ExtraArrayValues { Ignore, Refuse };

// Reads a BatchConfig: required fields must be there ("missing field `rate`"),
// labels and `paths` may be absent, keys that are no fields are skipped, integers
// must be whole and not negative. The error text names the first cause found.
[[nodiscard]] std::expected<BatchConfig, std::string> batch_config_from_json(const nlohmann::json& value, ExtraArrayValues extra);

// Compact record objects with their fields in declared order, labels included.
nlohmann::ordered_json batch_config_to_json(const BatchConfig& config);

}  // namespace vextral::pacing
