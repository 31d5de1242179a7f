#pragma once
// The document form of batch_config.toml: a strict reader on top of the TOML
// parser and a writer of our own, which lays the tables out in a fixed order,
// writes floats in plain decimals and never writes labels.

#include <expected>
#include <string>
#include <string_view>

#include "pacing/batch_config.h"

namespace vextral::pacing {

// The whole read fails, with the first cause found, or gives a whole configuration.
[[nodiscard]] std::expected<BatchConfig, std::string> parse_batch_config_toml(std::string_view text);

// The text of the document; fails for an integer beyond the signed 64-bit range.
[[nodiscard]] std::expected<std::string, std::string> write_batch_config_toml(const BatchConfig& config);

}  // namespace vextral::pacing
